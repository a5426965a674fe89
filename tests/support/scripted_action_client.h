#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/net/fake_cloud_client.h"

#include <deque>
#include <string>
#include <vector>

namespace support {

// The fake cloud client with its text action operations recorded and, when
// scripted, failed. Each action request (create, update, batch update, delete,
// list) takes the front of `action_errors`: an empty text lets it through to
// the fake, any other text fails it with that error, posted like every answer.
// Without a script every request goes through. Unlike the plain fake, a batch
// update gives every record without an id a new one, as the service does.
class scripted_action_client : public quobit::net::fake_cloud_client {
public:
    struct request {
        std::string operation; // "create", "update", "batch", "delete", "list"
        std::vector<user_action> actions;
        int id = 0;
    };

    explicit scripted_action_client(quobit::async::event_queue& queue);

    std::vector<request> requests;
    std::deque<std::wstring> action_errors;

    operation_handle create_action(const user_action& action, const callback_type<user_action>& callback) override;
    operation_handle list_actions(const callback_type<std::vector<user_action>>& callback) override;
    operation_handle update_action(const user_action& action, const callback_type<user_action>& callback) override;
    operation_handle update_actions_batch(const std::vector<user_action>& actions,
                                          const callback_type<std::vector<user_action>>& callback) override;
    operation_handle delete_action(int id, const callback_type<bool>& callback) override;

private:
    // The scripted error of the next request; empty when it goes through.
    std::wstring next_error();

    template <class T>
    operation_handle fail_with(const callback_type<T>& callback, const std::wstring& error)
    {
        quobit::async::async_result<T> result;
        result.error = error;
        return queue_.post_action([callback, result] { callback(result); });
    }

    quobit::async::event_queue& queue_;
    int next_batch_id_ = 1000;
};

} // namespace support
