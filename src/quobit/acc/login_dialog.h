#pragma once

#include <boost/signals2/signal.hpp>

#include <string>

namespace quobit::acc {

// The sign-in window as the account flow sees it: sign-in, registration,
// password recovery and password reset. The window reports what the user asks
// for through the four signals; the flow answers each request through one of
// the operations below, always on a later turn of the event loop.
//
// While a request runs the window keeps the step that sent it disabled until
// its answer (a failure operation or `close`) arrives.
class login_dialog {
public:
    boost::signals2::signal<void(const std::wstring& email, const std::wstring& password)> login_requested;
    boost::signals2::signal<void(const std::wstring& email, const std::wstring& name, const std::wstring& password,
                                 const std::wstring& invite_code)>
        register_requested;
    boost::signals2::signal<void(const std::wstring& email)> password_recovery_requested;
    boost::signals2::signal<void(const std::wstring& code, const std::wstring& password)> password_reset_requested;

    login_dialog() = default;
    virtual ~login_dialog() = default;

    login_dialog(const login_dialog&) = delete;
    login_dialog& operator=(const login_dialog&) = delete;

    // A sign-in ended without success, after its error box.
    virtual void on_login_failed() = 0;
    // A registration ended without success, after its error box.
    virtual void on_register_failed() = 0;
    // A recovery request ended: `sent` moves the window on to entering the code
    // and a new password; false comes after the error box.
    virtual void on_password_recovery_completed(bool sent) = 0;
    // A password reset ended without success, after its error box.
    virtual void on_password_reset_failed() = 0;
    // The flow is done with the window; it destroys itself on a later turn of
    // the event loop and is never called again.
    virtual void close() = 0;
};

} // namespace quobit::acc
