/*
 * Builds the settings form and runs its OK as a chain of requests. `apply` checks the fields, then
 * sends the changed name, the password or nothing; a name reply leads on to the password request
 * if one was typed. Every way through ends in `finish`, which enables the dialog again and either
 * shows the error or accepts. The two pending handles keep the running requests so that they can
 * be cancelled, as their callbacks hold a plain pointer to the dialog.
 */
#include "quobit/ui/acc/account_dialog.h"

#include "quobit/ui/acc/account_header.h"
#include "quobit/ui/widgets/form_widget.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace quobit::ui::acc {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("quobit::ui::acc::account_dialog", text);
}

} // namespace

account_dialog::account_dialog(quobit::acc::account_manager& manager, QWidget* parent)
    : async_dialog(buttons::ok_cancel, parent), manager_(manager), current_name_(manager.user_name)
{
    set_title(tr("Account Settings"));
    auto* form = new form_widget(nullptr, false);
    // Sized by the application font, so the form grows with it: an average character 7 pixels wide
    // gives at least 245 pixels.
    form->setMinimumWidth(static_cast<int>(QFontMetricsF(QApplication::font()).averageCharWidth() * 35));
    set_content(form);

    form->add_widget(new account_header(manager_.user_name, manager_.user_email, nullptr));
    auto* sign_out_button = new QPushButton(image_icon("logout"), tr("Sign Out"));
    sign_out_button->setObjectName("sign_out_button");
    // Push buttons in a Qt dialog are auto-default unless told otherwise, and Enter typed in a
    // field could then press this one and sign the user out.
    sign_out_button->setAutoDefault(false);
    form->add_centered_widget(sign_out_button);
    QObject::connect(sign_out_button, &QPushButton::clicked, sign_out_button, [this] { request_sign_out(); });

    form->begin_section(tr("Profile"));
    name_field_ = new QLineEdit(utf::to_qstring(current_name_));
    name_field_->setObjectName("name");
    form->add_row(tr("Name:"), name_field_);
    form->end_section();

    form->begin_section(tr("Change Password"));
    new_password_field_ = new QLineEdit;
    new_password_field_->setObjectName("new_password");
    new_password_field_->setEchoMode(QLineEdit::Password);
    form->add_row(tr("New Password:"), new_password_field_);
    confirm_field_ = new QLineEdit;
    confirm_field_->setObjectName("confirm");
    confirm_field_->setEchoMode(QLineEdit::Password);
    form->add_row(tr("Confirm:"), confirm_field_);
    form->end_section();
    form->add_stretch(1);
}

account_dialog::~account_dialog()
{
    pending_profile_update_.cancel_and_release();
    pending_password_change_.cancel_and_release();
}

void account_dialog::request_sign_out()
{
    // The sign-out tears down the main window, and with it this dialog's
    // window, so it must not run inside this click. The window's pointer tells
    // on the next turn whether the dialog (which deletes its window) and the
    // window are still there.
    QPointer<QWidget> window = widget();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, window] {
            if (window)
                sign_out_requested();
        },
        Qt::QueuedConnection);
}

void account_dialog::apply()
{
    const std::wstring name = utf::to_wstring(name_field_->text());
    const std::wstring password = utf::to_wstring(new_password_field_->text());
    const std::wstring confirm = utf::to_wstring(confirm_field_->text());

    // Checked before anything is sent, so that a mistyped password does not leave the name already
    // changed. An empty new password means that no password change is wanted.
    if (!password.empty() && confirm != password) {
        finish(false, utf::to_wstring(tr("New passwords do not match.")));
        return;
    }
    // The password is copied into the callback, so the second request uses what was typed when OK
    // was pressed, not what the field holds when the reply comes.
    if (name != current_name_) {
        net::cloud_client::user_profile profile;
        profile.name = name;
        pending_profile_update_.cancel_and_release();
        pending_profile_update_ = manager_.update_profile(
            profile, [this, password](const async::async_result<net::cloud_client::user_info>& result) {
                on_profile_updated(password, result);
            });
        return;
    }
    if (password.empty()) {
        finish(true, {});
        return;
    }
    start_password_change(password);
}

void account_dialog::start_password_change(const std::wstring& password)
{
    // The handle is given up before it is overwritten, so at most one password request is held at
    // a time.
    pending_password_change_.cancel_and_release();
    pending_password_change_ = manager_.change_password(
        password, [this](const async::async_result<bool>& result) { on_password_changed(result); });
}

void account_dialog::on_profile_updated(const std::wstring& password,
                                        const async::async_result<net::cloud_client::user_info>& result)
{
    pending_profile_update_.cancel_and_release();
    if (!result.value) {
        finish(false, result.error);
        return;
    }
    // Remembered even if the password request fails afterwards. The next OK then compares the
    // field with the name from the reply and, if they are equal, sends the password alone.
    current_name_ = result.value->name;
    if (password.empty()) {
        finish(true, {});
        return;
    }
    start_password_change(password);
}

void account_dialog::on_password_changed(const async::async_result<bool>& result)
{
    pending_password_change_.cancel_and_release();
    finish(result.value.has_value(), result.error);
}

void account_dialog::finish(bool succeeded, const std::wstring& error_text)
{
    // Done on success as well, since the dialog stays open when `is_closing_on_success` says no.
    set_enabled(true);
    if (!succeeded) {
        // The box has no parent, so it stays up even if the dialog goes away.
        ui_theme::instance().show_error(nullptr, tr("Error"), utf::to_qstring(error_text));
        return;
    }
    // Accepting may destroy the dialog: nothing is touched after this.
    if (is_closing_on_success())
        accept();
}

} // namespace quobit::ui::acc
