/*
 * Takes the user from program start to a signed-in session and back out. The stored login and key
 * go to the cloud client, the service is asked who the user is, and its answer leads to the
 * sign-in window, the verification dialog or a completed login. Sign-in, registration, password
 * reset and verification all come back to that same question through `load_user_info`. The steps
 * are asynchronous requests whose handles sit in members; a handler releases its handle first,
 * because the next step may put a new one into the same member. Profile and password changes hand
 * their handles to the caller instead.
 */
#include "quobit/acc/account_manager.h"

#include "quobit/ai/owed_call_store.h"
#include "quobit/runtime/logging.h"
#include "utf/qt_conversion.h"

#include <boost/signals2/slot.hpp>

#include <utility>

namespace quobit::acc {

namespace {

const char* const logger_name = "account";
// Holds the login, which is also the name the key is stored under in the credential store.
// Sign-out leaves it as an empty string.
const char* const user_key = "user";
// Where earlier versions kept the access key in clear; read once, then emptied.
const char* const legacy_api_key = "api_key";

// A login or key as read back from the settings or the credential store. The
// white space around it is no part of it (a key put into the store by hand
// often ends in a line end). One that still holds a line break or NUL can't go
// into a request header, and the service would never be asked: it counts as
// none, so that the user is asked to sign in again instead of meeting the
// same refusal at every start.
std::wstring stored_credential(const std::wstring& text, const char* what)
{
    std::wstring trimmed = utf::to_wstring(utf::to_qstring(text).trimmed());
    // The length 3 is given explicitly because the set contains a NUL: built from the bare
    // literal, the view would end before it and only CR and LF would be looked for. After
    // trimming, "abc\n" has become "abc" and passes, while "ab\ncd" still holds its break and is
    // refused.
    if (trimmed.find_first_of(std::wstring_view(L"\r\n\0", 3)) == std::wstring::npos)
        return trimmed;
    // Logs only which value was refused, never its text, so that no key ends up in the log.
    get_logger(logger_name)->warn("stored {} holds a line break; ignored", what);
    return std::wstring();
}

} // namespace

// Settings entries that belong to one account. `remove_caches` deletes both by these names; a
// further per-account cache has to be added there too, or the next user would see it.
const char* const account_manager::document_list_cache_key = "document_list";
const char* const account_manager::text_actions_cache_key = "text_actions";

account_manager::account_manager() = default;

// The handlers of these requests capture a bare `this`. Resetting the handles here, while the
// other members still exist, keeps a late answer from reaching a destroyed manager.
account_manager::~account_manager()
{
    pending_removal_.reset();
    pending_store_.reset();
    pending_operation_.reset();
}

// This version has nothing to wait for and calls `done` before it returns.
void account_manager::complete_login(std::function<void()> done)
{
    done();
}

// This version agrees at once, so `logout` runs on into `start_logout` within the same call.
void account_manager::confirm_logout(std::function<void(bool)> done)
{
    done(true);
}

// Connects a window's signal to a slot that uses `this`. The slot tracks `alive_` through a weak
// pointer, so once the manager has let go of it the signal drops the slot, and a window that
// outlives the manager can't call into it.
template <class Signal, class Slot>
void account_manager::attach(Signal& signal, Slot slot)
{
    using slot_type = typename Signal::slot_type;
    signal.connect(slot_type(std::move(slot)).track_foreign(std::weak_ptr<const char>(alive_)));
}

// Falls back to the e-mail while no name is set. The result refers to the member itself, so its
// text changes with the next user info, profile update or sign-out; copy it to keep it.
const std::wstring& account_manager::get_user_display_name() const
{
    return user_name.empty() ? user_email : user_name;
}

// ---------------------------------------------------------------------------
// Start and user info

void account_manager::restore_login()
{
    const std::wstring login =
        stored_credential(get_settings_storage().get<std::wstring>(user_key, std::wstring()), "login");
    pending_store_ =
        get_credential_store().read_key(login, [this, login](const async::async_result<std::wstring>& result) {
            // Must come before `on_key_read`, which may call `write_key` and so store a new handle
            // in `pending_store_`. Released afterwards, it would be the write's handle that is let
            // go.
            pending_store_.release();
            on_key_read(login, result);
        });
}

// Chooses the key to start with: the credential store's if it has a usable one, otherwise the one
// from the old settings entry. With neither, the key stays empty and the service is asked all the
// same; status 1 in its answer is what opens the sign-in window.
void account_manager::on_key_read(const std::wstring& login, const async::async_result<std::wstring>& result)
{
    // A store that cannot be read counts as one without a key.
    std::wstring key;
    if (result.value)
        key = stored_credential(*result.value, "key");
    else
        get_logger(logger_name)->warn("credential store not readable: {}", utf::to_qstring(result.error).toStdString());

    settings_storage& settings = get_settings_storage();
    const std::wstring legacy = settings.get<std::wstring>(legacy_api_key, std::wstring());
    if (!legacy.empty()) {
        const std::wstring legacy_key = stored_credential(legacy, "key");
        // The old entry never overrides a key from the store. It is emptied below in either case,
        // even if its text was unusable, so this branch isn't taken again at the next start.
        if (key.empty() && !legacy_key.empty()) {
            key = legacy_key;
            write_key(login, key);
        }
        settings.write(legacy_api_key, std::wstring());
    }

    // `try_get_me` takes no credentials as arguments, so the client has to hold login and key
    // before `load_user_info` is called.
    net::cloud_client& cloud = get_cloud_client();
    cloud.set_user_login(login);
    cloud.set_user_key(key);
    load_user_info();
}

void account_manager::load_user_info()
{
    // The window is held only as a raw pointer from here on. The handler closes it whatever the
    // answer is, and it isn't touched after that.
    loading_dialog* window = create_loading_dialog().release();
    pending_operation_ = get_cloud_client().try_get_me(
        [this, window](const async::async_result<net::cloud_client::try_get_me_result>& result) {
            pending_operation_.release();
            on_user_info(window, result);
        });
}

void account_manager::on_user_info(loading_dialog* window,
                                   const async::async_result<net::cloud_client::try_get_me_result>& result)
{
    window->close();
    // Without an answer nothing is known about the key, so the stored login and key are left as
    // they are and no sign-in window opens.
    if (!result.value) {
        show_error(L"Connection Error", L"Can't connect to server: " + result.error);
        return;
    }
    const net::cloud_client::try_get_me_result& me = *result.value;
    if (me.status == 1) {
        login();
        return;
    }
    // Status 2 is tested first, so the user record is read only for other statuses. An unverified
    // address stops here too, before `user_email` and `user_name` are set.
    if (me.status == 2 || !me.user.email_verified) {
        show_email_verification_dialog();
        return;
    }
    user_email = me.user.email;
    user_name = me.user.name;
    complete_login([] {});
}

// ---------------------------------------------------------------------------
// The sign-in window

void account_manager::login()
{
    // One window serves sign-in, registration, recovery and reset. It stays open after a failed
    // attempt, whose handler tells it so, and is closed only once credentials have been stored.
    login_dialog* window = create_login_dialog().release();
    attach(window->login_requested, [this, window](const std::wstring& email, const std::wstring& password) {
        start_sign_in(window, email, password);
    });
    attach(window->register_requested,
           [this, window](const std::wstring& email, const std::wstring& name, const std::wstring& password,
                          const std::wstring& invite_code) {
               start_registration(window, email, name, password, invite_code);
           });
    attach(window->password_recovery_requested,
           [this, window](const std::wstring& email) { start_password_recovery(window, email); });
    attach(window->password_reset_requested, [this, window](const std::wstring& code, const std::wstring& password) {
        start_password_reset(window, code, password);
    });
}

void account_manager::start_sign_in(login_dialog* window, const std::wstring& email, const std::wstring& password)
{
    pending_operation_ = get_cloud_client().login(
        email, password, [this, window, email](const async::async_result<std::optional<std::wstring>>& result) {
            pending_operation_.release();
            // Two levels of "no value": the outer one is missing if the request failed, the inner
            // one if the service answered but gave no key. Only the second means a wrong email or
            // password.
            if (result.value && *result.value) {
                // The order matters: `load_user_info` sends its request with the login and key
                // that `store_credentials` puts into the cloud client.
                store_credentials(email, **result.value);
                window->close();
                load_user_info();
            } else if (result.value) {
                show_error(L"Login Error", L"Invalid user email or password.");
                window->on_login_failed();
            } else {
                show_error(L"Login Failed", L"Login failed: " + result.error);
                window->on_login_failed();
            }
        });
}

void account_manager::start_registration(login_dialog* window, const std::wstring& email, const std::wstring& name,
                                         const std::wstring& password, const std::wstring& invite_code)
{
    pending_operation_ = get_cloud_client().register_user(
        email, name, password, invite_code, [this, window, email](const async::async_result<std::wstring>& result) {
            pending_operation_.release();
            if (result.value) {
                // Registration returns a key directly, so no separate sign-in follows. If the new
                // address still needs verifying, `load_user_info` finds that out and opens the
                // dialog.
                store_credentials(email, *result.value);
                window->close();
                load_user_info();
            } else {
                show_error(L"Registration Failed", result.error);
                window->on_register_failed();
            }
        });
}

void account_manager::start_password_recovery(login_dialog* window, const std::wstring& email)
{
    pending_operation_ =
        get_cloud_client().request_password_recovery(email, [this, window](const async::async_result<bool>& result) {
            pending_operation_.release();
            if (result.value) {
                // The window stays open, since the emailed code is entered through its reset
                // request.
                window->on_password_recovery_completed(true);
            } else {
                show_error(L"Password Recovery Failed", L"Could not send password recovery email: " + result.error);
                window->on_password_recovery_completed(false);
            }
        });
}

void account_manager::start_password_reset(login_dialog* window, const std::wstring& code, const std::wstring& password)
{
    pending_operation_ = get_cloud_client().reset_password(
        code, password, [this, window](const async::async_result<net::cloud_client::password_reset_result>& result) {
            pending_operation_.release();
            // Statuses 1 and 2 are refusals with their own messages; any other status is taken as
            // success and signs the user in with the returned key.
            if (!result.value) {
                show_error(L"Password Reset Failed", L"Could not reset password: " + result.error);
                window->on_password_reset_failed();
            } else if (result.value->status == 1) {
                show_error(L"Password Reset Failed", L"Invalid recovery code.");
                window->on_password_reset_failed();
            } else if (result.value->status == 2) {
                show_error(L"Password Reset Failed", L"Recovery code has expired. Request a new code.");
                window->on_password_reset_failed();
            } else {
                // The service's login, which may differ from what the user typed.
                store_credentials(result.value->user_login, result.value->user_key);
                window->close();
                load_user_info();
            }
        });
}

// ---------------------------------------------------------------------------
// E-mail verification

void account_manager::show_email_verification_dialog()
{
    email_verification_dialog* window = create_email_verification_dialog().release();
    attach(window->verify_requested, [this, window](const std::wstring& code) { start_verification(window, code); });
    attach(window->resend_requested, [this, window] { start_resend(window); });
    attach(window->cancel_requested, [this, window] { cancel_verification(window); });
}

void account_manager::start_verification(email_verification_dialog* window, const std::wstring& code)
{
    pending_operation_ = get_cloud_client().verify_email(code, [this, window](const async::async_result<bool>& result) {
        pending_operation_.release();
        if (result.value) {
            window->close();
            // Asks the service again instead of assuming success: if it still reports the address
            // as unverified, a new verification dialog opens.
            load_user_info();
        } else {
            show_error(L"Email Verification Failed", L"Email verification failed: " + result.error);
            window->on_verification_failed();
        }
    });
}

void account_manager::start_resend(email_verification_dialog* window)
{
    // Shares `pending_operation_` with the verification, which lets `cancel_verification` stop
    // either one with a single reset.
    pending_operation_ =
        get_cloud_client().resend_verification_email([this, window](const async::async_result<bool>& result) {
            pending_operation_.release();
            // Called for success and failure alike, before the message is shown.
            window->on_resend_completed();
            if (result.value)
                show_info(L"Verification Email Sent",
                          L"A new verification email was sent. Please check your email and enter the verification "
                          L"code.");
            else
                show_error(L"Verification Email Failed", L"Could not send verification email: " + result.error);
        });
}

void account_manager::cancel_verification(email_verification_dialog* window)
{
    // A verification or resend still running must not reach the window once
    // it is closed, whenever the sign-out goes on.
    pending_operation_.reset();
    window->close();
    logout();
}

// ---------------------------------------------------------------------------
// Credentials

void account_manager::store_credentials(const std::wstring& login, const std::wstring& key)
{
    settings_storage& settings = get_settings_storage();
    // Read before the new login overwrites it. After a sign-out it is empty: the caches are then
    // cleared for any login, but there is no old key to remove.
    const std::wstring previous = settings.get<std::wstring>(user_key, std::wstring());
    if (previous != login) {
        // Another user's cached documents and actions must not show, not even
        // until the service's lists arrive.
        remove_caches();
        // Nothing names the previous login's key once "user" is replaced, so no
        // later sign-out would remove it: it goes now, before the new key is
        // written (a store that compares logins without case keeps the new one).
        if (!previous.empty())
            remove_key(previous);
    }
    settings.write(user_key, login);
    write_key(login, key);
    // The client gets the key without waiting for the store, so the session works even if the
    // write fails.
    net::cloud_client& cloud = get_cloud_client();
    cloud.set_user_login(login);
    cloud.set_user_key(key);
}

void account_manager::write_key(const std::wstring& login, const std::wstring& key)
{
    // Without the store the key lives only in the cloud client, for this session.
    pending_store_ = get_credential_store().write_key(login, key, [this](const async::async_result<bool>& result) {
        pending_store_.release();
        if (!result.value)
            show_error(L"Credential Store Error",
                       L"Can't remember the sign-in; you will have to sign in again next time: " + result.error);
    });
}

void account_manager::remove_key(const std::wstring& login)
{
    // Has a handle of its own because `store_credentials` starts a removal and a write back to
    // back; in one shared member the write's handle would replace the removal's.
    pending_removal_ = get_credential_store().remove_key(login, [this](const async::async_result<bool>& result) {
        pending_removal_.release();
        if (!result.value)
            get_logger(logger_name)->warn("stored key not removed: {}", utf::to_qstring(result.error).toStdString());
    });
}

void account_manager::remove_caches()
{
    settings_storage& settings = get_settings_storage();
    settings.remove(document_list_cache_key);
    settings.remove(text_actions_cache_key);
    // What the account's chats owe the service: the next account cannot
    // answer it, and the same account, back, is told by the service itself.
    settings.remove(ai::owed_calls_settings_group);
}

// ---------------------------------------------------------------------------
// Sign-out

void account_manager::logout()
{
    // The confirmation may be answered later, and only the newest request counts. If one call
    // takes number 4 and a second takes 5, a late "yes" to the first compares 4 with 5 and does
    // nothing.
    const std::uint64_t generation = ++logout_generation_;
    std::weak_ptr<const char> alive = alive_;
    confirm_logout([this, alive, generation](bool go_on) {
        // `alive` is tested before `logout_generation_`, because reading the member is only valid
        // while the manager exists.
        if (go_on && !alive.expired() && generation == logout_generation_)
            start_logout();
    });
}

void account_manager::start_logout()
{
    // Session and caches go before the request is sent; the login and key stay until
    // `on_logged_out`, as the request needs them.
    close_session();
    remove_caches();
    logout_dialog* window = create_logout_dialog().release();
    // The request still carries the current login and key.
    pending_operation_ = get_cloud_client().logout([this, window](const async::async_result<bool>&) {
        pending_operation_.release();
        on_logged_out(window);
    });
}

void account_manager::on_logged_out(logout_dialog* window)
{
    // Signed out locally, whatever the service answered.
    window->close();
    user_email.clear();
    user_name.clear();

    settings_storage& settings = get_settings_storage();
    // Has to be read before the entry is emptied, as the key is filed under this login.
    // `user_email` won't do: it is the address from the service's user record and may differ.
    const std::wstring remembered = settings.get<std::wstring>(user_key, std::wstring());
    settings.write(user_key, std::wstring());
    remove_key(remembered);
    settings.write(legacy_api_key, std::wstring());

    net::cloud_client& cloud = get_cloud_client();
    cloud.set_user_login(std::wstring());
    cloud.set_user_key(std::wstring());
    login();
}

// ---------------------------------------------------------------------------
// Profile and password

account_manager::handle_type account_manager::update_profile(
    const net::cloud_client::user_profile& profile,
    const std::function<void(const async::async_result<net::cloud_client::user_info>&)>& callback)
{
    // The handle goes to the caller, who may keep it longer than the manager lives, so the
    // destructor can't stop this handler; the weak pointer guards the members instead.
    std::weak_ptr<const char> alive = alive_;
    return get_cloud_client().update_user_info(
        profile, [this, alive, callback](const async::async_result<net::cloud_client::user_info>& result) {
            if (result.value && !alive.expired()) {
                user_email = result.value->email;
                user_name = result.value->name;
                // Sent once both fields are set, so listeners see the new email and name together,
                // and before the caller's callback.
                user_changed();
            }
            // Runs on failure too, and even if the manager is gone. It is called without a check,
            // so the caller must not pass an empty function.
            callback(result);
        });
}

account_manager::handle_type account_manager::change_password(
    const std::wstring& password, const std::function<void(const async::async_result<bool>&)>& callback)
{
    // The callback is passed straight on and uses nothing of the manager, so no lifetime check is
    // needed. The stored key is left unchanged.
    return get_cloud_client().change_password(password, callback);
}

} // namespace quobit::acc
