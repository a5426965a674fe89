#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_info.h"
#include "quobit/net/cloud_client.h"
#include "quobit/runtime/settings_storage.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace quobit {

// The signed-in user's text actions in their saved order, with a copy in the
// settings store (under "text_actions") so that they are there at once after
// sign-in, kept in step with the cloud service.
//
// Every change goes to the service first. Only the service's confirmation
// changes the list, and then always in this order: the list, the cache, the
// `changed` signal, and last the caller's callback, which so already sees the
// new list. A failure changes nothing.
//
// Completions that arrive after the list is gone do nothing (not even call
// back); the list cancels its own pending synchronisation when destroyed.
class text_action_list {
public:
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;
    template <class T>
    using callback_type = std::function<void(const async::async_result<T>&)>;

    // Emitted after every confirmed change of the list's content, even one that
    // found nothing to change; never by the constructor or a failure.
    boost::signals2::signal<void()> changed;

    // Fills the list from the settings cache; no service call, no signal. An
    // unreadable cache gives an empty list.
    text_action_list(net::cloud_client& client, settings_storage& settings);
    ~text_action_list();

    text_action_list(const text_action_list&) = delete;
    text_action_list& operator=(const text_action_list&) = delete;

    const std::vector<std::unique_ptr<text_action>>& get_actions() const { return actions_; }

    // Whether the list holds the service's whole list: a synchronisation or a
    // batch save has succeeded. An empty list that is not synced says nothing
    // about the service (a new machine, a failed request), so defaults may be
    // saved only to a synced empty list.
    bool is_synced() const { return synced_; }

    // True when the count differs or any info differs from the action at its
    // position in name, prompt, icon, shortcut or toolbar flag.
    bool differs_from(const std::vector<text_action_info>& infos) const;

    // Replaces the list with the service's. `done` runs afterwards, after
    // success and failure alike (a failure changes nothing). A second call
    // before the first completed cancels the first, whose `done` never runs.
    void sync_from_server(std::function<void()> done);

    // The new action, with the id that the service gave it, goes to the end.
    handle_type add_action(text_action_info info, callback_type<text_action*> callback);
    // Replaces the fields of the action with the service's answer in place, so
    // pointers to it stay valid. When the answer's id matches no action any
    // more, the result is a null pointer (still a success).
    handle_type update_action(text_action* action, text_action_info info, callback_type<text_action*> callback);
    // Removes the action with `action`'s id once the service confirms; the
    // result is passed on as the service delivered it.
    handle_type delete_action(text_action* action, callback_type<bool> callback);
    // Replaces the whole list on the service and then here. Every pointer handed
    // out before is invalid afterwards; the callback gets the new ones.
    handle_type save_actions(std::vector<text_action_info> infos, callback_type<std::vector<text_action*>> callback);

private:
    static net::cloud_client::user_action make_record(int id, const text_action_info& info);
    static std::unique_ptr<text_action> make_action(const net::cloud_client::user_action& record);

    void replace_actions(const std::vector<net::cloud_client::user_action>& records);
    void write_cache();
    // Ends a successful change: the cache, then the signal.
    void publish();

    net::cloud_client& client_;
    settings_storage& settings_;
    async::scoped_operation_handle<async::abstract_async_operation> pending_sync_;
    std::vector<std::unique_ptr<text_action>> actions_;
    bool synced_ = false;
    // Completions hold a weak reference; once it has expired they do nothing.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace quobit
