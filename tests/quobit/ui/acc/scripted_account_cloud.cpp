/*
 * Plays the account service for the tests. Each operation only builds its log text and picks its
 * script and default answer, then passes them to `reply`, which logs the call and settles the
 * result at once. Delivery is separate: the callback is posted to the event queue, or parked in
 * `waiting_` while the operation's name is in `held`. `release` moves parked answers to the queue,
 * so a callback never runs inside the call that asked for it.
 */
#include "scripted_account_cloud.h"

#include "quobit/async/simple_async_operation.h"

#include <memory>
#include <utility>

namespace account_ui_test {

namespace {

// Widens char by char, which is right for ASCII only; the operation names passed in are plain
// ASCII.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

// The queue is kept by reference and has to outlive this object.
scripted_account_cloud::scripted_account_cloud(quobit::async::event_queue& queue)
    : fake_cloud_client(queue), queue_(queue)
{}

template <class T>
scripted_account_cloud::operation_handle scripted_account_cloud::reply(const std::string& operation, std::wstring call,
                                                                       script<T>& answers, T fallback,
                                                                       const callback_type<T>& callback)
{
    // Logged before the answer is chosen, so calls that are held or cancelled later are in the
    // list too.
    calls.push_back(wide(operation) + call);
    quobit::async::async_result<T> result;
    // Scripted results are used up from the front. With one failure in `login_answers`, the first
    // login fails and the second gets the fallback L"key". The script is consumed at the time of
    // the call, even if the answer is then held.
    if (answers.empty()) {
        result.value = std::move(fallback);
    } else {
        result = std::move(answers.front());
        answers.pop_front();
    }
    // `held` is consulted only now: adding the name later does not stop an answer already posted.
    // The lambda copies the callback and the result because it runs after this function has
    // returned.
    if (!held.count(operation))
        return queue_.post_action([callback, result] { callback(result); });

    // A held answer waits in the script; cancelling its handle drops it.
    auto cancelled = std::make_shared<bool>(false);
    // The flag is shared by the parked answer and its handle, so either may go first. It is tested
    // when the answer runs, not when it is released, so a cancel between `release` and the queue's
    // turn still drops the callback.
    waiting_[operation].push_back([callback, result, cancelled] {
        if (!*cancelled)
            callback(result);
    });
    // A cancellable stand-in: cancelling it marks the held answer dropped.
    class held_operation : public quobit::async::abstract_async_operation {
    public:
        explicit held_operation(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
        void cancel() override { *cancelled_ = true; }
        // The object frees itself, so it has to be created with new, as below, and not touched
        // afterwards. The flag stays as it is: only `cancel` drops the answer.
        void release() override { delete this; }

    private:
        std::shared_ptr<bool> cancelled_;
    };
    return operation_handle(new held_operation(cancelled));
}

void scripted_account_cloud::release(const std::string& operation)
{
    // Lifted first, so calls made from here on are posted directly.
    held.erase(operation);
    // Indexing creates an empty list for a name with nothing waiting, so releasing such a name
    // posts nothing. The erase then removes the entry, and the answers are posted in the order of
    // their calls.
    auto answers = std::move(waiting_[operation]);
    waiting_.erase(operation);
    for (auto& answer : answers)
        queue_.post_action(answer);
}

scripted_account_cloud::operation_handle scripted_account_cloud::try_get_me(
    const callback_type<try_get_me_result>& callback)
{
    // The type is spelled out because the empty braces give the compiler nothing to deduce it
    // from.
    return reply<try_get_me_result>("try_get_me", L"", try_get_me_answers, {}, callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::login(
    const std::wstring& email, const std::wstring& password, const callback_type<std::optional<std::wstring>>& callback)
{
    // Logged as, for example, "login [a] [b]". Unscripted, the optional holds a key and is not
    // empty.
    return reply<std::optional<std::wstring>>("login", L" [" + email + L"] [" + password + L"]", login_answers,
                                              std::wstring(L"key"), callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::register_user(
    const std::wstring& email, const std::wstring& name, const std::wstring& password, const std::wstring& invite_id,
    const callback_type<std::wstring>& callback)
{
    // An empty invite is still logged, as "[]", so the number of brackets stays the same.
    return reply<std::wstring>("register_user",
                               L" [" + email + L"] [" + name + L"] [" + password + L"] [" + invite_id + L"]",
                               register_answers, L"key", callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::request_password_recovery(
    const std::wstring& email, const callback_type<bool>& callback)
{
    return reply<bool>("request_password_recovery", L" [" + email + L"]", recovery_answers, true, callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::reset_password(
    const std::wstring& code, const std::wstring& new_password, const callback_type<password_reset_result>& callback)
{
    return reply<password_reset_result>("reset_password", L" [" + code + L"] [" + new_password + L"]", reset_answers,
                                        {L"login", L"key", 0}, callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::verify_email(const std::wstring& code,
                                                                              const callback_type<bool>& callback)
{
    return reply<bool>("verify_email", L" [" + code + L"]", verify_answers, true, callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::resend_verification_email(
    const callback_type<bool>& callback)
{
    return reply<bool>("resend_verification_email", L"", resend_answers, true, callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::logout(const callback_type<bool>& callback)
{
    // Logout has no script of its own, so it gets an empty one and succeeds each time. It can
    // still be held by name.
    script<bool> none;
    return reply<bool>("logout", L"", none, true, callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::update_user_info(
    const user_profile& profile, const callback_type<user_info>& callback)
{
    // Unless scripted, the service takes the name as sent.
    user_info echoed;
    // The address is fixed and not taken from the profile; only the name is echoed.
    echoed.email = L"ann@example.com";
    echoed.name = profile.name;
    return reply<user_info>("update_user_info", L" [" + profile.name + L"]", update_user_info_answers, echoed,
                            callback);
}

scripted_account_cloud::operation_handle scripted_account_cloud::change_password(const std::wstring& new_password,
                                                                                 const callback_type<bool>& callback)
{
    return reply<bool>("change_password", L" [" + new_password + L"]", change_password_answers, true, callback);
}

} // namespace account_ui_test
