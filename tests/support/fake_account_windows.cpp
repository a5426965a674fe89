/*
 * Stands in for the account windows and keeps a record of each one made, so that tests can see
 * which were opened, what was called on them and which still exist. A create method adds a record,
 * builds the window around it and hands the window to the caller, while the record keeps a plain
 * pointer to it. Closing marks the record and queues the deletion; the window's destructor then
 * clears the pointer. Since the deletion goes through that plain pointer, the caller must have
 * released its unique_ptr by then, or the window would be deleted twice.
 */
#include "support/fake_account_windows.h"

#include <utility>

namespace support {

namespace {

// Adds the call to the window's own list and, with the kind in front, to the journal shared by the
// windows, for example "login close". The journal comes first because call is moved from
// afterwards.
void record_call(fake_window_record& record, std::string call)
{
    if (record.journal)
        record.journal->push_back(record.kind + " " + call);
    record.calls.push_back(std::move(call));
}

} // namespace

fake_login_dialog::fake_login_dialog(fake_account_windows& owner, std::shared_ptr<fake_window_record> record)
    : owner_(owner), record_(std::move(record))
{}

fake_login_dialog::~fake_login_dialog()
{
    owner_.forget(*record_);
}

void fake_login_dialog::on_login_failed()
{
    record_call(*record_, "on_login_failed");
}

void fake_login_dialog::on_register_failed()
{
    record_call(*record_, "on_register_failed");
}

void fake_login_dialog::on_password_recovery_completed(bool sent)
{
    record_call(*record_, sent ? "on_password_recovery_completed(true)" : "on_password_recovery_completed(false)");
}

void fake_login_dialog::on_password_reset_failed()
{
    record_call(*record_, "on_password_reset_failed");
}

void fake_login_dialog::close()
{
    record_call(*record_, "close");
    owner_.destroy_later(record_);
}

fake_email_verification_dialog::fake_email_verification_dialog(fake_account_windows& owner,
                                                               std::shared_ptr<fake_window_record> record)
    : owner_(owner), record_(std::move(record))
{}

fake_email_verification_dialog::~fake_email_verification_dialog()
{
    owner_.forget(*record_);
}

void fake_email_verification_dialog::on_verification_failed()
{
    record_call(*record_, "on_verification_failed");
}

void fake_email_verification_dialog::on_resend_completed()
{
    record_call(*record_, "on_resend_completed");
}

void fake_email_verification_dialog::close()
{
    record_call(*record_, "close");
    owner_.destroy_later(record_);
}

fake_loading_dialog::fake_loading_dialog(fake_account_windows& owner, std::shared_ptr<fake_window_record> record)
    : owner_(owner), record_(std::move(record))
{}

fake_loading_dialog::~fake_loading_dialog()
{
    owner_.forget(*record_);
}

void fake_loading_dialog::close()
{
    record_call(*record_, "close");
    owner_.destroy_later(record_);
}

fake_logout_dialog::fake_logout_dialog(fake_account_windows& owner, std::shared_ptr<fake_window_record> record)
    : owner_(owner), record_(std::move(record))
{}

fake_logout_dialog::~fake_logout_dialog()
{
    owner_.forget(*record_);
}

void fake_logout_dialog::close()
{
    record_call(*record_, "close");
    owner_.destroy_later(record_);
}

// Deletes the windows that are still alive. Their destructors call forget on this object, which
// works because its members still exist while this body runs, and forget leaves records_
// unchanged, so the loop stays valid.
fake_account_windows::~fake_account_windows()
{
    for (const auto& record : records_)
        destroy(*record);
}

std::shared_ptr<fake_window_record> fake_account_windows::add(const char* kind)
{
    auto record = std::make_shared<fake_window_record>();
    record->kind = kind;
    record->journal = &journal_;
    records_.push_back(record);
    return record;
}

std::unique_ptr<fake_loading_dialog> fake_account_windows::create_loading_dialog()
{
    auto record = add("loading");
    auto window = std::make_unique<fake_loading_dialog>(*this, record);
    // The pointer is stored as void*, so it must come from the concrete type that destroy and
    // newest_open's callers cast back to.
    record->window = window.get();
    return window;
}

std::unique_ptr<fake_login_dialog> fake_account_windows::create_login_dialog()
{
    auto record = add("login");
    auto window = std::make_unique<fake_login_dialog>(*this, record);
    record->window = window.get();
    return window;
}

std::unique_ptr<fake_email_verification_dialog> fake_account_windows::create_email_verification_dialog()
{
    auto record = add("verification");
    auto window = std::make_unique<fake_email_verification_dialog>(*this, record);
    record->window = window.get();
    return window;
}

std::unique_ptr<fake_logout_dialog> fake_account_windows::create_logout_dialog()
{
    auto record = add("logout");
    auto window = std::make_unique<fake_logout_dialog>(*this, record);
    record->window = window.get();
    return window;
}

std::vector<std::string> fake_account_windows::kinds() const
{
    std::vector<std::string> result;
    // Windows already deleted are listed too, since their records stay.
    for (const auto& record : records_)
        result.push_back(record->kind);
    return result;
}

std::vector<std::string> fake_account_windows::open_kinds() const
{
    std::vector<std::string> result;
    for (const auto& record : records_)
        if (record->window && !record->closed)
            result.push_back(record->kind);
    return result;
}

std::size_t fake_account_windows::alive_count() const
{
    std::size_t count = 0;
    // A closed window counts until its queued deletion has run, although open_kinds no longer
    // lists it.
    for (const auto& record : records_)
        count += record->window ? 1 : 0;
    return count;
}

void* fake_account_windows::newest_open(const char* kind) const
{
    // Searches from the back, so of two open login windows the later one is found.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if ((*it)->kind == kind && (*it)->window && !(*it)->closed)
            return (*it)->window;
    return nullptr;
}

fake_login_dialog* fake_account_windows::open_login() const
{
    return static_cast<fake_login_dialog*>(newest_open("login"));
}

fake_email_verification_dialog* fake_account_windows::open_verification() const
{
    return static_cast<fake_email_verification_dialog*>(newest_open("verification"));
}

// Called from within the window's own close, so deleting at once would destroy the object while
// its method is still running. The action shares ownership of the record: if the window has gone
// in the meantime, destroy finds a null pointer and does nothing.
void fake_account_windows::destroy_later(const std::shared_ptr<fake_window_record>& record)
{
    record->closed = true;
    queue_.post_action([record] { destroy(*record); }).release();
}

void fake_account_windows::forget(fake_window_record& record)
{
    record.window = nullptr;
}

// Deleting through void* would run no destructor, so the kind selects the real type. The last
// branch takes whatever is left as a logout window; a new kind needs its own branch before it. The
// pointer is cleared by the window's destructor through forget, which makes a second call
// harmless.
void fake_account_windows::destroy(fake_window_record& record)
{
    void* window = record.window;
    if (!window)
        return;
    if (record.kind == "loading")
        delete static_cast<fake_loading_dialog*>(window);
    else if (record.kind == "login")
        delete static_cast<fake_login_dialog*>(window);
    else if (record.kind == "verification")
        delete static_cast<fake_email_verification_dialog*>(window);
    else
        delete static_cast<fake_logout_dialog*>(window);
}

} // namespace support
