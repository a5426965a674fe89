#pragma once

#include "quobit/acc/account_manager.h"
#include "quobit/ui/widgets/async_dialog.h"

#include <boost/signals2/signal.hpp>

#include <string>

class QLineEdit;

namespace quobit::ui::acc {

// The account settings: who is signed in, Sign Out, the profile name and a new
// password typed twice. OK sends a changed name first and the new password
// only after the name was accepted, and closes once everything asked for has
// succeeded; a failure leaves the dialog open with what the user typed.
//
// The dialog never signs out itself: Sign Out only emits `sign_out_requested`,
// on a later turn of the event loop, so that its handler may destroy the
// dialog, its window and the window's parent. When the dialog or its window is
// gone by then, the request is dropped.
class account_dialog : public async_dialog {
public:
    account_dialog(quobit::acc::account_manager& manager, QWidget* parent);
    // Pending requests are cancelled: their completions never reach the dialog.
    ~account_dialog() override;

    boost::signals2::signal<void()> sign_out_requested;

protected:
    void apply() override;

private:
    using handle_type = quobit::acc::account_manager::handle_type;

    void request_sign_out();
    void start_password_change(const std::wstring& password);
    void on_profile_updated(const std::wstring& password,
                            const async::async_result<net::cloud_client::user_info>& result);
    void on_password_changed(const async::async_result<bool>& result);
    void finish(bool succeeded, const std::wstring& error_text);

    quobit::acc::account_manager& manager_;
    QLineEdit* name_field_;
    QLineEdit* new_password_field_;
    QLineEdit* confirm_field_;
    std::wstring current_name_;
    handle_type pending_profile_update_;
    handle_type pending_password_change_;
};

} // namespace quobit::ui::acc
