/*
 * Stacks four pages in one window and connects them in two ways: links switch the current page
 * inside the window, while submissions are forwarded as request signals to the account flow. The
 * flow's answers come back through the overridden operations, which release the page that
 * submitted. Pages are created once and kept, so switching only changes which one is shown.
 */
#include "quobit/ui/acc/ui_login_dialog.h"

#include "quobit/ui/acc/login_page.h"
#include "quobit/ui/acc/password_recovery_page.h"
#include "quobit/ui/acc/password_reset_page.h"
#include "quobit/ui/acc/register_page.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quobit::ui::acc {

ui_login_dialog::ui_login_dialog(QWidget* parent) : dialog(buttons::none, parent, true)
{
    set_title(QCoreApplication::translate("QObject", "Login"));
    // While nobody is signed in this is the program's only window: Escape would
    // hide it and so end the program. Leaving is for the Exit link and the
    // close button.
    set_escape_rejects(false);

    auto* content = new QWidget;
    // The width follows the application font: an average character of 7.5 pixels gives 262.5, cut
    // to 262.
    content->setMinimumWidth(static_cast<int>(QFontMetricsF(QApplication::font()).averageCharWidth() * 35));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(content);
    layout->addWidget(stack_);

    // The pages start without a parent; adding them to the stack below makes the stack their
    // owner.
    login_form_ = new login_page(nullptr);
    registration_form_ = new register_page(nullptr);
    recovery_form_ = new password_recovery_page(nullptr);
    reset_form_ = new password_reset_page(nullptr);
    stack_->addWidget(login_form_);
    stack_->addWidget(registration_form_);
    stack_->addWidget(recovery_form_);
    stack_->addWidget(reset_form_);
    stack_->setCurrentWidget(login_form_);
    set_content(content);

    // The pages and their signals go with the window; only the connections
    // that leave the window are kept, so that they end with it.
    register_link_connection_ =
        login_form_->register_link_activated.connect([this] { stack_->setCurrentWidget(registration_form_); });
    login_form_->recovery_link_activated.connect([this] { stack_->setCurrentWidget(recovery_form_); });
    login_connection_ = login_form_->submitted.connect(
        [this](const std::wstring& email, const std::wstring& password) { login_requested(email, password); });
    registration_form_->login_link_activated.connect([this] { stack_->setCurrentWidget(login_form_); });
    register_connection_ = registration_form_->submitted.connect(
        [this](const std::wstring& email, const std::wstring& name, const std::wstring& password,
               const std::wstring& invite_code) { register_requested(email, name, password, invite_code); });
    recovery_form_->login_link_activated.connect([this] { stack_->setCurrentWidget(login_form_); });
    recovery_connection_ =
        recovery_form_->submitted.connect([this](const std::wstring& email) { password_recovery_requested(email); });
    reset_form_->login_link_activated.connect([this] { stack_->setCurrentWidget(login_form_); });
    reset_connection_ = reset_form_->submitted.connect(
        [this](const std::wstring& code, const std::wstring& password) { password_reset_requested(code, password); });
}

// The sign-in page is released through set_busy(), not setEnabled() as the other pages are,
// because its Exit link stays active during a request.
void ui_login_dialog::on_login_failed()
{
    // Without a widget there is no page left to release, so a late answer is dropped.
    if (!widget())
        return;
    login_form_->set_busy(false);
}

void ui_login_dialog::on_register_failed()
{
    if (!widget())
        return;
    registration_form_->setEnabled(true);
}

// With `sent` true the reset page comes up; with false the recovery page stays in front, its
// address still in the field for another try.
void ui_login_dialog::on_password_recovery_completed(bool sent)
{
    if (!widget())
        return;
    // Enabled in both cases, so the page is usable again if the user returns to it later for a new
    // code.
    recovery_form_->setEnabled(true);
    if (sent)
        stack_->setCurrentWidget(reset_form_);
}

// The reset page stays current with its fields unchanged, so the user can correct the code or
// password and submit again.
void ui_login_dialog::on_password_reset_failed()
{
    if (!widget())
        return;
    reset_form_->setEnabled(true);
}

void ui_login_dialog::close()
{
    delete_later();
}

} // namespace quobit::ui::acc
