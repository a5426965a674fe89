/*
 * Collects a recovery code and a new password, checks that both entries of the password agree, and
 * emits the code with the password. Edits to the fields decide whether the button is enabled; the
 * comparison waits for the click. After an emission the page stays disabled until its holder
 * enables it.
 */
#include "quobit/ui/acc/password_reset_page.h"

#include "quobit/ui/acc/page_parts.h"
#include "quobit/ui/acc/password_edit.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quobit::ui::acc {

password_reset_page::password_reset_page(QWidget* parent) : form_widget(parent, false)
{
    auto* sign_in_link = new QLabel(tr("Remember your password? <a href=\"#login\">Sign in</a>"));
    sign_in_link->setObjectName("sign_in_link");
    add_title(tr("Reset your password"), sign_in_link);
    QObject::connect(sign_in_link, &QLabel::linkActivated, this, [this] { login_link_activated(); });

    begin_section(tr("Enter Recovery Code"));
    code_ = new QLineEdit;
    code_->setObjectName("code");
    add_row(tr("Confirmation Code:"), code_);
    password_ = new password_edit;
    password_->setObjectName("password");
    add_row(tr("New Password:"), password_);
    confirm_password_ = new password_edit;
    confirm_password_->setObjectName("confirm_password");
    add_row(tr("Confirm Password:"), confirm_password_);
    end_section();
    add_stretch(1);

    reset_button_ = add_submit_button(*this, "check", tr("Reset Password"), "reset_button");

    QLabel* back_link = add_back_link(*this, tr("<a href=\"#login\">Back</a>"));
    QObject::connect(back_link, &QLabel::linkActivated, this, [this] { login_link_activated(); });

    // The casts give the braced list a single element type, which the loop needs to deduce it from
    // QLineEdit and password_edit pointers.
    for (QLineEdit* field : {code_, static_cast<QLineEdit*>(password_), static_cast<QLineEdit*>(confirm_password_)})
        QObject::connect(field, &QLineEdit::textChanged, this, [this] { update_reset_enabled(); });
    QObject::connect(reset_button_, &QPushButton::clicked, this, [this] { submit(); });

    // Each call places its second widget right after its first, so the calls form a chain and have
    // to run from the first field to the button.
    setTabOrder(code_, password_);
    setTabOrder(password_, confirm_password_);
    setTabOrder(confirm_password_, reset_button_);
}

void password_reset_page::update_reset_enabled()
{
    // Differing passwords do not keep the button off: "abc" and "abd" with a code enable it, and
    // submit() then refuses them.
    reset_button_->setEnabled(!code_->text().isEmpty() && !password_->text().isEmpty()
                              && !confirm_password_->text().isEmpty());
}

void password_reset_page::submit()
{
    if (password_->text() != confirm_password_->text()) {
        ui_theme::instance().show_error(nullptr, tr("Password Reset Failed"), tr("Passwords do not match."));
        // Puts the cursor in the second entry; all three fields keep their text.
        confirm_password_->setFocus(Qt::OtherFocusReason);
        return;
    }
    submitted(utf::to_wstring(code_->text()), utf::to_wstring(password_->text()));
    setEnabled(false);
}

} // namespace quobit::ui::acc
