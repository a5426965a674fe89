#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/net/fake_cloud_client.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace account_ui_test {

// The fake cloud client with its account operations answered from a script.
// Every account call is written to `calls` as text with its arguments in
// brackets; its answer is the next scripted result of that operation (a
// success when none is left) and arrives on a later turn of the event loop,
// as the service's would. The answers of a held operation wait until
// `release` posts them, so that a test can look at the windows meanwhile.
class scripted_account_cloud : public quobit::net::fake_cloud_client {
public:
    template <class T>
    using script = std::deque<quobit::async::async_result<T>>;

    explicit scripted_account_cloud(quobit::async::event_queue& queue);

    std::vector<std::wstring> calls;

    script<try_get_me_result> try_get_me_answers;
    script<std::optional<std::wstring>> login_answers;
    script<std::wstring> register_answers;
    script<bool> recovery_answers;
    script<password_reset_result> reset_answers;
    script<bool> verify_answers;
    script<bool> resend_answers;
    script<user_info> update_user_info_answers;
    script<bool> change_password_answers;

    // Operation names as in `calls` ("try_get_me", "login", ...).
    std::set<std::string> held;
    void release(const std::string& operation);

    operation_handle try_get_me(const callback_type<try_get_me_result>& callback) override;
    operation_handle login(const std::wstring& email, const std::wstring& password,
                           const callback_type<std::optional<std::wstring>>& callback) override;
    operation_handle register_user(const std::wstring& email, const std::wstring& name, const std::wstring& password,
                                   const std::wstring& invite_id, const callback_type<std::wstring>& callback) override;
    operation_handle request_password_recovery(const std::wstring& email, const callback_type<bool>& callback) override;
    operation_handle reset_password(const std::wstring& code, const std::wstring& new_password,
                                    const callback_type<password_reset_result>& callback) override;
    operation_handle verify_email(const std::wstring& code, const callback_type<bool>& callback) override;
    operation_handle resend_verification_email(const callback_type<bool>& callback) override;
    operation_handle logout(const callback_type<bool>& callback) override;
    operation_handle update_user_info(const user_profile& profile, const callback_type<user_info>& callback) override;
    operation_handle change_password(const std::wstring& new_password, const callback_type<bool>& callback) override;

private:
    template <class T>
    operation_handle reply(const std::string& operation, std::wstring call, script<T>& answers, T fallback,
                           const callback_type<T>& callback);

    quobit::async::event_queue& queue_;
    std::map<std::string, std::vector<std::function<void()>>> waiting_;
};

} // namespace account_ui_test
