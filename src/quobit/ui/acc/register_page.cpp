/*
 * Collects the data of a new account and emits it in one signal once all fields are filled and
 * both password entries agree. Each edit rechecks the whole set of fields to enable or disable the
 * button, while the passwords are compared only on submission. After an emission the page stays
 * disabled until its holder enables it. The page neither creates the account nor switches to
 * another page; it only emits.
 */
#include "quobit/ui/acc/register_page.h"

#include "quobit/ui/acc/google_button.h"
#include "quobit/ui/acc/page_parts.h"
#include "quobit/ui/acc/password_edit.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quobit::ui::acc {

register_page::register_page(QWidget* parent) : form_widget(parent, false)
{
    auto* sign_in_link = new QLabel(tr("Already have an account? <a href=\"#login\">Sign in</a>"));
    sign_in_link->setObjectName("sign_in_link");
    add_title(tr("Create your account"), sign_in_link);
    QObject::connect(sign_in_link, &QLabel::linkActivated, this, [this] { login_link_activated(); });

    begin_section(QString());
    auto* google = new google_button(tr("Sign up with Google"), nullptr);
    add_widget(google);
    end_section();

    begin_section(tr("Sign up with Email"));
    email_ = new QLineEdit;
    email_->setObjectName("email");
    add_row(tr("Email:"), email_);
    name_ = new QLineEdit;
    name_->setObjectName("name");
    add_row(tr("Name:"), name_);
    password_ = new password_edit;
    password_->setObjectName("password");
    add_row(tr("Password:"), password_);
    confirm_password_ = new password_edit;
    confirm_password_->setObjectName("confirm_password");
    add_row(tr("Confirm Password:"), confirm_password_);
    invite_code_ = new QLineEdit;
    invite_code_->setObjectName("invite_code");
    add_row(tr("Invite Code:"), invite_code_);
    end_section();
    add_stretch(1);

    create_button_ = add_submit_button(*this, "person-add-16", tr("Create Account"), "create_button");

    // Its target is "#" as the sign-in page's Exit, but here it only goes back.
    QLabel* back_link = add_back_link(*this, tr("<a href=\"#\">Back</a>"));
    QObject::connect(back_link, &QLabel::linkActivated, this, [this] { login_link_activated(); });

    // The password fields convert to their base class here, so one loop connects plain and
    // password fields alike.
    const QLineEdit* fields[] = {email_, name_, password_, confirm_password_, invite_code_};
    for (const QLineEdit* field : fields)
        QObject::connect(field, &QLineEdit::textChanged, this, [this] { update_create_enabled(); });
    QObject::connect(create_button_, &QPushButton::clicked, this, [this] { submit(); });

    setTabOrder(email_, name_);
    setTabOrder(name_, password_);
    setTabOrder(password_, confirm_password_);
    setTabOrder(confirm_password_, invite_code_);
    setTabOrder(invite_code_, create_button_);
    // The Google button stands above the fields but comes last in the tab chain, so the keyboard
    // runs through the form without stopping at it.
    setTabOrder(create_button_, google);
}

void register_page::update_create_enabled()
{
    const QLineEdit* fields[] = {email_, name_, password_, confirm_password_, invite_code_};
    // Starts true and can only turn false: with four fields filled and an empty invite code, the
    // last step clears it and the button goes off.
    bool all_filled = true;
    for (const QLineEdit* field : fields)
        all_filled = all_filled && !field->text().isEmpty();
    create_button_->setEnabled(all_filled);
}

void register_page::submit()
{
    // The comparison comes before the emission, so a mismatch such as "Secret" and "secret" leaves
    // the page enabled with its input intact.
    if (password_->text() != confirm_password_->text()) {
        ui_theme::instance().show_error(nullptr, tr("Registration Failed"), tr("Passwords do not match."));
        confirm_password_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // All four arguments have the same type, so a swapped pair would still compile; the order must
    // match the signal's declaration. The second password entry is not passed on.
    submitted(utf::to_wstring(email_->text()), utf::to_wstring(name_->text()), utf::to_wstring(password_->text()),
              utf::to_wstring(invite_code_->text()));
    setEnabled(false);
}

} // namespace quobit::ui::acc
