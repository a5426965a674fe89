#pragma once

#include "quobit/acc/credential_store.h"
#include "quobit/acc/email_verification_dialog.h"
#include "quobit/acc/loading_dialog.h"
#include "quobit/acc/login_dialog.h"
#include "quobit/acc/logout_dialog.h"
#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/net/cloud_client.h"
#include "quobit/runtime/settings_storage.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quobit::acc {

// The account flow: at start it asks the service whether the remembered account
// is signed in; it drives the sign-in, verification and progress windows,
// keeps the signed-in user's credentials, e-mail and name, hands over to the
// rest of the program once the user is signed in, and signs the user out.
//
// It reaches the cloud client, the settings, the credential store and the
// windows only through its own virtual operations, so it runs without any
// toolkit. Nothing blocks: requests complete through callbacks, windows report
// through signals, boxes do not wait for the user.
//
// At most one account request can still complete: starting one cancels the one
// in flight, which then ends without any message and without any call on its
// window. The login is remembered in the settings under "user" and the access
// key in the credential store, never in the settings.
class account_manager {
public:
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;

    // Emitted after a successful profile update, and only then.
    boost::signals2::signal<void()> user_changed;
    // The signed-in user's e-mail and name; empty until the service has named
    // the user, emptied at sign-out.
    std::wstring user_email;
    std::wstring user_name;

    account_manager();
    // Cancels the request and the credential-store operations in flight; windows
    // still open are not touched, and their signals reach nothing any more.
    virtual ~account_manager();

    account_manager(const account_manager&) = delete;
    account_manager& operator=(const account_manager&) = delete;

    // Called once the service confirms a signed-in user with a verified e-mail.
    // This version only calls `done`.
    virtual void complete_login(std::function<void()> done);
    virtual net::cloud_client& get_cloud_client() = 0;
    virtual settings_storage& get_settings_storage() = 0;
    // Each factory returns a window that is already on screen. The flow gives
    // up the ownership at once; the window ends its own life through `close`.
    virtual std::unique_ptr<loading_dialog> create_loading_dialog() = 0;
    virtual std::unique_ptr<login_dialog> create_login_dialog() = 0;
    virtual std::unique_ptr<email_verification_dialog> create_email_verification_dialog() = 0;
    virtual std::unique_ptr<logout_dialog> create_logout_dialog() = 0;
    // Boxes that do not wait for the user.
    virtual void show_error(const std::wstring& title, const std::wstring& message) = 0;
    virtual void show_info(const std::wstring& title, const std::wstring& message) = 0;
    // Drops everything that belongs to the signed-in user.
    virtual void close_session() = 0;
    // Where the access key is kept.
    virtual credential_store& get_credential_store() = 0;
    // Asked before anything of a sign-out happens, with the answer given to
    // `done` now or later: true goes on, false leaves everything as it was.
    // This version goes on at once.
    virtual void confirm_logout(std::function<void(bool)> done);

    // The start of the flow: the remembered login and key go to the cloud
    // client, then the service is asked who the user is.
    void restore_login();
    // Shows the signing-in window and asks the service who the user is.
    void load_user_info();
    // Shows a new sign-in window.
    void login();
    // Signs out, once `confirm_logout` agrees.
    void logout();
    // Shows a new e-mail verification window.
    void show_email_verification_dialog();
    // Sends the profile; on success `user_email` and `user_name` take the
    // service's record and `user_changed` is emitted before `callback` runs.
    // The caller holds the handle; the flow's pending request is not touched.
    handle_type update_profile(
        const net::cloud_client::user_profile& profile,
        const std::function<void(const async::async_result<net::cloud_client::user_info>&)>& callback);
    // The service's password change, passed through unchanged.
    handle_type change_password(const std::wstring& password,
                                const std::function<void(const async::async_result<bool>&)>& callback);

    // `user_name` when it is not empty, else `user_email`.
    const std::wstring& get_user_display_name() const;

    // The settings caches of the signed-in user's document list and text
    // actions, removed at sign-out and when another user signs in.
    static const char* const document_list_cache_key;
    static const char* const text_actions_cache_key;

private:
    void on_key_read(const std::wstring& login, const async::async_result<std::wstring>& result);
    void on_user_info(loading_dialog* window, const async::async_result<net::cloud_client::try_get_me_result>& result);
    void start_sign_in(login_dialog* window, const std::wstring& email, const std::wstring& password);
    void start_registration(login_dialog* window, const std::wstring& email, const std::wstring& name,
                            const std::wstring& password, const std::wstring& invite_code);
    void start_password_recovery(login_dialog* window, const std::wstring& email);
    void start_password_reset(login_dialog* window, const std::wstring& code, const std::wstring& password);
    void start_verification(email_verification_dialog* window, const std::wstring& code);
    void start_resend(email_verification_dialog* window);
    void cancel_verification(email_verification_dialog* window);
    void start_logout();
    void on_logged_out(logout_dialog* window);

    // Remembers the login and keeps the key; both go to the cloud client.
    void store_credentials(const std::wstring& login, const std::wstring& key);
    void write_key(const std::wstring& login, const std::wstring& key);
    // Removes the entry of `login` from the credential store; a failure is only logged.
    void remove_key(const std::wstring& login);
    void remove_caches();

    // Connects `slot` to `signal` for as long as this flow lives.
    template <class Signal, class Slot>
    void attach(Signal& signal, Slot slot);

    async::scoped_operation_handle<async::abstract_async_operation> pending_operation_;
    // The credential-store read or write in flight, if any.
    async::scoped_operation_handle<async::abstract_async_operation> pending_store_;
    // The removal of an entry in flight, if any; kept apart so that the write
    // that follows it does not drop its completion.
    async::scoped_operation_handle<async::abstract_async_operation> pending_removal_;
    // Only the newest sign-out confirmation counts.
    std::uint64_t logout_generation_ = 0;
    // Expires with the flow: window connections and callbacks that may outlive
    // it track it.
    std::shared_ptr<const char> alive_ = std::make_shared<const char>();
};

} // namespace quobit::acc
