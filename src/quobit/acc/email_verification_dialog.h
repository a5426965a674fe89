#pragma once

#include <boost/signals2/signal.hpp>

#include <string>

namespace quobit::acc {

// The window in which the user enters the code of the verification e-mail.
class email_verification_dialog {
public:
    boost::signals2::signal<void(const std::wstring& code)> verify_requested;
    boost::signals2::signal<void()> resend_requested;
    // The user gives up verifying: the flow closes the window and signs out.
    boost::signals2::signal<void()> cancel_requested;

    email_verification_dialog() = default;
    virtual ~email_verification_dialog() = default;

    email_verification_dialog(const email_verification_dialog&) = delete;
    email_verification_dialog& operator=(const email_verification_dialog&) = delete;

    // A verification ended without success, after its error box.
    virtual void on_verification_failed() = 0;
    // A resend ended, with or without success; comes before the box that tells
    // the outcome.
    virtual void on_resend_completed() = 0;
    // The flow is done with the window; it destroys itself on a later turn of
    // the event loop and is never called again.
    virtual void close() = 0;
};

} // namespace quobit::acc
