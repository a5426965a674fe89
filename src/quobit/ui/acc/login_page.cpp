/*
 * Builds the sign-in form and reports what the user does through signals; it sends no request
 * itself. Typing in either field re-evaluates the sign-in button, and pressing that hands both
 * texts to the listeners of `submitted` and makes the page busy. It stays busy until
 * `set_busy(false)` is called, and meanwhile only the Exit link can be used.
 */
#include "quobit/ui/acc/login_page.h"

#include "quobit/ui/acc/google_button.h"
#include "quobit/ui/acc/page_parts.h"
#include "quobit/ui/acc/password_edit.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quobit::ui::acc {

namespace {

// Enables or disables every widget inside `root` except `kept`; the widgets
// that hold `kept` stay enabled, since disabling one disables all inside it.
void set_enabled_except(QWidget& root, const QWidget* kept, bool enabled)
{
    // Goes down one level at a time, because a widget that holds `kept` needs its other children
    // handled one by one. With `root` > A > `kept`, A is left as it is and only the siblings of
    // `kept` inside it are switched. Child windows are skipped.
    for (QWidget* child : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == kept || child->isWindow())
            continue;
        if (child->isAncestorOf(kept))
            set_enabled_except(*child, kept, enabled);
        else
            child->setEnabled(enabled);
    }
}

} // namespace

login_page::login_page(QWidget* parent) : form_widget(parent, false)
{
    // Every link below is told apart by the label that holds it, never by
    // its target: "#" means one thing here and another on other pages.
    auto* register_link = new QLabel(tr("Don't have an account? <a href=\"#register\">Sign up</a>"));
    register_link->setObjectName("register_link");
    add_title(tr("Sign in to your account"), register_link);
    QObject::connect(register_link, &QLabel::linkActivated, this, [this] { register_link_activated(); });

    begin_section(QString());
    auto* google = new google_button(tr("Sign in with Google"), nullptr);
    add_widget(google);
    end_section();

    begin_section(tr("Sign in with Email"));
    email_ = new QLineEdit;
    email_->setObjectName("email");
    add_row(tr("Email:"), email_);
    password_ = new password_edit;
    password_->setObjectName("password");
    auto* recovery_link = new QLabel(tr("<a href=\"#recovery\">Forgot password?</a>"));
    recovery_link->setObjectName("recovery_link");
    add_row(tr("Password:"), password_, recovery_link);
    QObject::connect(recovery_link, &QLabel::linkActivated, this, [this] { recovery_link_activated(); });
    end_section();
    add_stretch(1);

    sign_in_button_ = add_submit_button(*this, "login-16", tr("Sign In"), "sign_in_button");

    exit_link_ = new QLabel(tr("<a href=\"#\">Exit</a>"));
    exit_link_->setObjectName("exit_link");
    exit_link_->setAlignment(Qt::AlignHCenter);
    exit_link_->setFont(ui_theme::instance().small_font());
    add_widget(exit_link_);
    // The request still running goes with the program.
    QObject::connect(exit_link_, &QLabel::linkActivated, this, [] { QCoreApplication::quit(); });

    QObject::connect(email_, &QLineEdit::textChanged, this, [this] { update_sign_in_enabled(); });
    QObject::connect(password_, &QLineEdit::textChanged, this, [this] { update_sign_in_enabled(); });
    QObject::connect(sign_in_button_, &QPushButton::clicked, this, [this] { submit(); });

    // Tab goes from the address to the password to Sign In and only then to the Google button,
    // though that stands above them. The widgets are in the form by now, as `setTabOrder` needs
    // both of its widgets in one window.
    setTabOrder(email_, password_);
    setTabOrder(password_, sign_in_button_);
    setTabOrder(sign_in_button_, google);
}

void login_page::set_busy(bool busy)
{
    // Set before the widgets are switched, since `update_sign_in_enabled` reads it.
    busy_ = busy;
    set_enabled_except(*this, exit_link_, !busy);
    // The call above has just enabled the sign-in button along with the rest, so its own rule is
    // applied again: with an empty password it goes back to disabled.
    if (!busy)
        update_sign_in_enabled();
}

void login_page::update_sign_in_enabled()
{
    // The texts are only tested for being empty; neither the form of the address nor spaces are
    // looked at.
    sign_in_button_->setEnabled(!busy_ && !email_->text().isEmpty() && !password_->text().isEmpty());
}

void login_page::submit()
{
    const std::wstring email = utf::to_wstring(email_->text());
    const std::wstring password = utf::to_wstring(password_->text());
    submitted(email, password);
    set_busy(true);
}

} // namespace quobit::ui::acc
