#pragma once

#include "quobit/acc/email_verification_dialog.h"
#include "quobit/acc/loading_dialog.h"
#include "quobit/acc/login_dialog.h"
#include "quobit/acc/logout_dialog.h"
#include "quobit/async/event_queue.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace support {

class fake_account_windows;

// What became of one window that the account flow asked for.
struct fake_window_record {
    // "loading", "login", "verification" or "logout".
    std::string kind;
    // Every call the flow made on the window, in order ("close",
    // "on_login_failed", "on_password_recovery_completed(true)", ...).
    std::vector<std::string> calls;
    bool closed = false;
    // The window while it exists; null once destroyed.
    void* window = nullptr;
    // Shared by all windows of one maker: every call as the kind, a blank and
    // the call, in the order of the calls.
    std::vector<std::string>* journal = nullptr;
};

// The four account windows as the flow sees them. They record every call, and
// `close` destroys the window on a later turn of the event queue, as the real
// windows do. Tests emit the windows' signals directly.
class fake_login_dialog : public quobit::acc::login_dialog {
public:
    fake_login_dialog(fake_account_windows& owner, std::shared_ptr<fake_window_record> record);
    ~fake_login_dialog() override;

    void on_login_failed() override;
    void on_register_failed() override;
    void on_password_recovery_completed(bool sent) override;
    void on_password_reset_failed() override;
    void close() override;

private:
    fake_account_windows& owner_;
    std::shared_ptr<fake_window_record> record_;
};

class fake_email_verification_dialog : public quobit::acc::email_verification_dialog {
public:
    fake_email_verification_dialog(fake_account_windows& owner, std::shared_ptr<fake_window_record> record);
    ~fake_email_verification_dialog() override;

    void on_verification_failed() override;
    void on_resend_completed() override;
    void close() override;

private:
    fake_account_windows& owner_;
    std::shared_ptr<fake_window_record> record_;
};

class fake_loading_dialog : public quobit::acc::loading_dialog {
public:
    fake_loading_dialog(fake_account_windows& owner, std::shared_ptr<fake_window_record> record);
    ~fake_loading_dialog() override;
    void close() override;

private:
    fake_account_windows& owner_;
    std::shared_ptr<fake_window_record> record_;
};

class fake_logout_dialog : public quobit::acc::logout_dialog {
public:
    fake_logout_dialog(fake_account_windows& owner, std::shared_ptr<fake_window_record> record);
    ~fake_logout_dialog() override;
    void close() override;

private:
    fake_account_windows& owner_;
    std::shared_ptr<fake_window_record> record_;
};

// Makes the fake windows and keeps the record of each, in order of creation.
// Windows that are still alive when it is destroyed are destroyed with it, so
// that a test that ends with a window open leaks nothing; it must therefore go
// before the event queue.
class fake_account_windows {
public:
    // Every call on a window is also appended to `journal`, where a test can
    // see it among other events (boxes, for example).
    fake_account_windows(quobit::async::event_queue& queue, std::vector<std::string>& journal)
        : queue_(queue), journal_(journal)
    {}
    ~fake_account_windows();

    fake_account_windows(const fake_account_windows&) = delete;
    fake_account_windows& operator=(const fake_account_windows&) = delete;

    std::unique_ptr<fake_loading_dialog> create_loading_dialog();
    std::unique_ptr<fake_login_dialog> create_login_dialog();
    std::unique_ptr<fake_email_verification_dialog> create_email_verification_dialog();
    std::unique_ptr<fake_logout_dialog> create_logout_dialog();

    const std::vector<std::shared_ptr<fake_window_record>>& records() const { return records_; }
    // The kinds of the windows made so far, in order.
    std::vector<std::string> kinds() const;
    // The kinds of the windows that are open: made and not closed.
    std::vector<std::string> open_kinds() const;
    // Windows that exist (closed ones until their deletion has run).
    std::size_t alive_count() const;

    // The newest window of the kind while it exists and is not closed; null otherwise.
    fake_login_dialog* open_login() const;
    fake_email_verification_dialog* open_verification() const;

    // Called by a window's close: destroys it on a later turn of the queue.
    void destroy_later(const std::shared_ptr<fake_window_record>& record);
    // Called by a window's destructor.
    void forget(fake_window_record& record);

private:
    std::shared_ptr<fake_window_record> add(const char* kind);
    void* newest_open(const char* kind) const;

    quobit::async::event_queue& queue_;
    std::vector<std::string>& journal_;
    std::vector<std::shared_ptr<fake_window_record>> records_;
    // Destroys a window through its record's kind.
    static void destroy(fake_window_record& record);
};

} // namespace support
