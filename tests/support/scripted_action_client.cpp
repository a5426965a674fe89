/*
 * Puts a recorder and a queue of scripted errors in front of the fake client. Each action call
 * first notes its arguments in `requests`, then takes one entry from `action_errors`: a non-empty
 * one is posted to the event queue as the result, otherwise the call goes on to the fake. Because
 * noting comes first, failed requests are listed too.
 */
#include "support/scripted_action_client.h"

namespace support {

scripted_action_client::scripted_action_client(quobit::async::event_queue& queue)
    : fake_cloud_client(queue), queue_(queue)
{}

// One entry is used up per request of whatever kind, in call order. With the script {"",
// "Offline"} the first request goes through, the second fails with "Offline" and later ones go
// through.
std::wstring scripted_action_client::next_error()
{
    if (action_errors.empty())
        return {};
    std::wstring error = action_errors.front();
    action_errors.pop_front();
    return error;
}

scripted_action_client::operation_handle scripted_action_client::create_action(
    const user_action& action, const callback_type<user_action>& callback)
{
    requests.push_back({"create", {action}, 0});
    if (const std::wstring error = next_error(); !error.empty())
        return fail_with(callback, error);
    return fake_cloud_client::create_action(action, callback);
}

scripted_action_client::operation_handle scripted_action_client::list_actions(
    const callback_type<std::vector<user_action>>& callback)
{
    requests.push_back({"list", {}, 0});
    if (const std::wstring error = next_error(); !error.empty())
        return fail_with(callback, error);
    return fake_cloud_client::list_actions(callback);
}

scripted_action_client::operation_handle scripted_action_client::update_action(
    const user_action& action, const callback_type<user_action>& callback)
{
    requests.push_back({"update", {action}, action.id});
    if (const std::wstring error = next_error(); !error.empty())
        return fail_with(callback, error);
    return fake_cloud_client::update_action(action, callback);
}

scripted_action_client::operation_handle scripted_action_client::update_actions_batch(
    const std::vector<user_action>& actions, const callback_type<std::vector<user_action>>& callback)
{
    // Recorded as the caller sent it: new records still show id 0 here, not the id given below.
    requests.push_back({"batch", actions, 0});
    if (const std::wstring error = next_error(); !error.empty())
        return fail_with(callback, error);
    // As the service does, every new record gets an id of its own.
    std::vector<user_action> stored = actions;
    // Only id 0 counts as new. A first batch with ids 0, 7, 0 is stored as 1000, 7, 1001, and the
    // next new record gets 1002; a batch failed by the script uses up no ids.
    for (auto& record : stored)
        if (record.id == 0)
            record.id = next_batch_id_++;
    return fake_cloud_client::update_actions_batch(stored, callback);
}

scripted_action_client::operation_handle scripted_action_client::delete_action(int id,
                                                                               const callback_type<bool>& callback)
{
    requests.push_back({"delete", {}, id});
    if (const std::wstring error = next_error(); !error.empty())
        return fail_with(callback, error);
    return fake_cloud_client::delete_action(id, callback);
}

} // namespace support
