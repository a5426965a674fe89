/*
 * Keeps the text actions in memory, in the settings cache and on the service in step. Requests are
 * built from plain infos by `make_record`; the answers come back as records, which `make_action`
 * turns into actions, so the list keeps the service's version and not what the caller sent. Every
 * successful completion ends in `publish`, and those of the four editing calls test a weak
 * reference before they touch a member. Pointers to actions survive an addition or an update of
 * the list, but not its replacement.
 */
#include "quobit/documents/text_action_list.h"

#include "quobit/documents/text_action_data.h"
#include "quobit/documents/text_action_record.h"
#include "quobit/runtime/settings_list.h"

#include <algorithm>
#include <utility>

namespace quobit {

namespace {

const char* const cache_key = "text_actions";

// The base64 text alone decides whether there is an icon: a record with a format but no base64
// gives none, and its toolbar flag becomes false even when it was stored as true.
std::unique_ptr<text_action> action_from_cache(const text_action_record& record)
{
    std::optional<text_action_icon> icon;
    if (!record.icon_base64.empty())
        icon.emplace(record.icon_base64, record.icon_format);
    const bool display_in_toolbar = icon && record.display_in_toolbar;
    return std::make_unique<text_action>(record.id, record.name, record.prompt, std::move(icon), record.shortcut,
                                         display_in_toolbar);
}

// The reverse of `action_from_cache`: a missing icon becomes two empty texts, which read back as
// no icon.
text_action_record cache_record(const text_action& action)
{
    const auto& icon = action.get_icon();
    return {action.get_id(),
            action.get_name(),
            action.get_prompt(),
            icon ? icon->get_base64() : std::string(),
            icon ? icon->get_format() : std::string(),
            action.get_shortcut(),
            action.get_display_in_toolbar()};
}

} // namespace

// A list missing from the settings falls back to the empty default. `synced_` stays false however
// many actions are loaded, since the cache cannot tell what the service holds now.
text_action_list::text_action_list(net::cloud_client& client, settings_storage& settings)
    : client_(client), settings_(settings)
{
    for (const auto& record : settings_.get(cache_key, std::vector<text_action_record>{}))
        actions_.push_back(action_from_cache(record));
}

// Destroying `alive_` drops the only lasting strong reference, so the weak ones held by pending
// completions expire.
text_action_list::~text_action_list() = default;

// Additions and batch saves pass 0 as the id and only an update passes a real one; the ids kept in
// the list come from the service's answers.
net::cloud_client::user_action text_action_list::make_record(int id, const text_action_info& info)
{
    net::cloud_client::user_action record;
    record.id = id;
    record.order_index = 0; // the order is the position in a batch; the list never reads it
    record.name = info.name;
    record.prompt = info.prompt;
    record.data = make_action_data(info);
    return record;
}

// The icon is read first because the toolbar flag depends on it: data with the flag true but no
// usable icon gives false. The flag must also be worked out before `icon` is moved from.
std::unique_ptr<text_action> text_action_list::make_action(const net::cloud_client::user_action& record)
{
    auto icon = read_action_icon(record.data);
    const bool display_in_toolbar = icon && read_action_display_in_toolbar(record.data);
    return std::make_unique<text_action>(record.id, record.name, record.prompt, std::move(icon),
                                         read_action_shortcut(record.data), display_in_toolbar);
}

// The comparison goes by position and ignores ids, so the same two actions in swapped order count
// as a difference.
bool text_action_list::differs_from(const std::vector<text_action_info>& infos) const
{
    // Equal sizes are what makes `actions_[i]` valid in the loop below.
    if (infos.size() != actions_.size())
        return true;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const text_action& action = *actions_[i];
        const text_action_info& info = infos[i];
        if (info.name != action.get_name() || info.prompt != action.get_prompt() || info.icon != action.get_icon()
            || info.shortcut != action.get_shortcut() || info.display_in_toolbar != action.get_display_in_toolbar())
            return true;
    }
    return false;
}

void text_action_list::write_cache()
{
    std::vector<text_action_record> records;
    records.reserve(actions_.size());
    for (const auto& action : actions_)
        records.push_back(cache_record(*action));
    write_settings_list(settings_, cache_key, records);
}

// The cache is written before the signal, so a listener that reads the settings finds the new list
// there.
void text_action_list::publish()
{
    write_cache();
    changed();
}

// Destroys every action, even one whose id comes back in `records`, so no pointer or reference to
// an old action may be used after this.
void text_action_list::replace_actions(const std::vector<net::cloud_client::user_action>& records)
{
    actions_.clear();
    for (const auto& record : records)
        actions_.push_back(make_action(record));
    // Set before the signal, so a listener that asks `is_synced` already gets true, also when the
    // service's list is empty.
    synced_ = true;
    publish();
}

void text_action_list::sync_from_server(std::function<void()> done)
{
    // Assigning cancels a synchronisation still pending: its `done` never runs.
    pending_sync_ = client_.list_actions(
        [this, done = std::move(done)](const async::async_result<std::vector<net::cloud_client::user_action>>& result) {
            // Destroying the list cancels this completion, so `this` is alive here.
            pending_sync_.release();
            if (result.value)
                replace_actions(*result.value);
            // The finished operation's handle was released before this call, so `done` may start
            // another synchronisation without its new handle being dropped afterwards.
            if (done)
                done();
        });
}

text_action_list::handle_type text_action_list::add_action(text_action_info info, callback_type<text_action*> callback)
{
    return client_.create_action(make_record(0, info),
                                 [this, alive = std::weak_ptr(alive_), callback = std::move(callback)](
                                     const async::async_result<net::cloud_client::user_action>& result) {
                                     if (alive.expired())
                                         return;
                                     // Carries the error over with no value; the value is filled
                                     // in only once the list holds the action.
                                     async::async_result<text_action*> outcome{result.error, {}};
                                     if (result.value) {
                                         // This points to the object that the unique_ptr owns, not
                                         // into the vector, so it stays valid when the vector
                                         // grows later.
                                         text_action* added = actions_.emplace_back(make_action(*result.value)).get();
                                         publish();
                                         outcome.value = added;
                                     }
                                     if (callback)
                                         callback(outcome);
                                 });
}

text_action_list::handle_type text_action_list::update_action(text_action* action, text_action_info info,
                                                              callback_type<text_action*> callback)
{
    // `action` is read only for its id and is not captured, so it has to be alive during this call
    // but not until the answer arrives.
    return client_.update_action(
        make_record(action->get_id(), info),
        [this, alive = std::weak_ptr(alive_),
         callback = std::move(callback)](const async::async_result<net::cloud_client::user_action>& result) {
            if (alive.expired())
                return;
            async::async_result<text_action*> outcome{result.error, {}};
            if (result.value) {
                const int id = result.value->id;
                // Searched for again by id, because a synchronisation or a batch save may have
                // replaced the objects while the request was under way.
                const auto found = std::find_if(actions_.begin(), actions_.end(),
                                                [id](const auto& candidate) { return candidate->get_id() == id; });
                text_action* updated = nullptr;
                if (found != actions_.end()) {
                    updated = found->get();
                    *updated = std::move(*make_action(*result.value));
                }
                publish();
                outcome.value = updated;
            }
            if (callback)
                callback(outcome);
        });
}

text_action_list::handle_type text_action_list::delete_action(text_action* action, callback_type<bool> callback)
{
    // Copied now because the action may be destroyed before the answer arrives. Removal then goes
    // by id, and an id that has already left the list removes nothing.
    const int id = action->get_id();
    return client_.delete_action(
        id,
        [this, alive = std::weak_ptr(alive_), id,
         callback = std::move(callback)](const async::async_result<bool>& result) {
            if (alive.expired())
                return;
            if (result.value) {
                std::erase_if(actions_, [id](const auto& candidate) { return candidate->get_id() == id; });
                publish();
            }
            if (callback)
                callback(result);
        });
}

text_action_list::handle_type text_action_list::save_actions(std::vector<text_action_info> infos,
                                                             callback_type<std::vector<text_action*>> callback)
{
    std::vector<net::cloud_client::user_action> records;
    records.reserve(infos.size());
    // The order of `infos` must be kept, since the position in the batch is the order of the
    // actions. Every id is 0 here, even for an action that already had one.
    for (const auto& info : infos)
        records.push_back(make_record(0, info));
    return client_.update_actions_batch(
        records,
        [this, alive = std::weak_ptr(alive_), callback = std::move(callback)](
            const async::async_result<std::vector<net::cloud_client::user_action>>& result) {
            if (alive.expired())
                return;
            async::async_result<std::vector<text_action*>> outcome{result.error, {}};
            if (result.value) {
                replace_actions(*result.value);
                std::vector<text_action*> pointers;
                pointers.reserve(actions_.size());
                // Taken from the rebuilt list, so the pointers follow the order and count of the
                // service's answer, not those of `infos`.
                for (const auto& action : actions_)
                    pointers.push_back(action.get());
                outcome.value = std::move(pointers);
            }
            if (callback)
                callback(outcome);
        });
}

} // namespace quobit
