/*
 * Keeps the user's documents as items in memory and runs the operations on them through the
 * primary storage. The items start from the settings cache, and the one listing requested at
 * construction is merged into them, leaving alone the ids noted as changed meanwhile. An operation
 * on an item first checks that the item is listed, then calls the storage. A completion that
 * touches the list tests the liveness token first and, for an existing item, looks it up again.
 * The merge and a deletion take items out through the same function, which signals before it
 * destroys.
 */
#include "quobit/documents/cloud_document_list.h"

#include "quobit/async/cancel_flag_operation.h"
#include "quobit/runtime/settings_list.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

namespace quobit {

namespace {

const char* const cache_key = "document_list";

// Each item has its own allocation, so the raw pointers given to listeners and documents stay good
// when the vector grows or closes a gap.
std::unique_ptr<cloud_document_list_item> make_item(const document_storage_item& record)
{
    return std::make_unique<cloud_document_list_item>(
        cloud_document_list_item{record.id, record.name, record.modification_time, record.chat_id});
}

void assign(cloud_document_list_item& item, const document_storage_item& record)
{
    item.id = record.id;
    item.name = record.name;
    item.modification_time = record.modification_time;
    item.chat_id = record.chat_id;
}

// The id is not compared: the caller has already matched item and record by it.
bool differs(const cloud_document_list_item& item, const document_storage_item& record)
{
    return item.name != record.name || item.modification_time != record.modification_time
        || item.chat_id != record.chat_id;
}

// `completion`, unless the caller cancelled first; empty for an empty one.
template <class T>
cloud_document_list::completion_type<T> unless_cancelled(const std::shared_ptr<bool>& cancelled,
                                                         const cloud_document_list::completion_type<T>& completion)
{
    if (!completion)
        return {};
    // The flag is read when the result arrives, not when the wrapper is made, so a cancellation at
    // any moment before that still counts.
    return [cancelled, completion](const async::async_result<T>& result) {
        if (!*cancelled)
            completion(result);
    };
}

} // namespace

const std::wstring cloud_document_list::removed_error = L"Document was removed";
const std::wstring cloud_document_list::deleting_error = L"Document is being removed";

cloud_document_list::cloud_document_list(async::event_queue& queue, settings_storage& settings,
                                         std::unique_ptr<document_storage> primary,
                                         std::unique_ptr<document_storage> secondary)
    : queue_(queue), settings_(settings), primary_(std::move(primary)), secondary_(std::move(secondary))
{
    for (const document_storage_item& record : settings_.get(cache_key, std::vector<document_storage_item>{}))
        items_.push_back(make_item(record));
    // The list owns the listing: its destruction cancels it.
    pending_listing_ = primary_->get_list(
        [this](const async::async_result<std::vector<document_storage_item>>& result) { on_listed(result); });
}

cloud_document_list::~cloud_document_list()
{
    items_.clear();
    pending_listing_.reset();
}

void cloud_document_list::on_listed(const async::async_result<std::vector<document_storage_item>>& result)
{
    // Let go before anything is signalled: from here on note_change records nothing, as no listing
    // is left that could be older than a change.
    pending_listing_.release();
    if (!result.value) {
        // The items read from the cache stay listed, and the cache is not rewritten.
        load_failed(result.error);
        return;
    }
    const std::vector<document_storage_item>& records = *result.value;
    // What the list changed itself meanwhile is newer than the listing.
    const std::set<std::wstring> changed = std::exchange(changed_during_listing_, {});

    // Takes out what the storage no longer has. With A, B, C cached and A, C, D listed, B goes
    // here and D is appended by the next loop, giving A, C, D. Had B been noted as changed
    // meanwhile, it would stay.
    for (std::size_t i = 0; i < items_.size();) {
        const std::wstring& id = items_[i]->id;
        if (changed.contains(id)
            || std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.id == id; })) {
            ++i;
            continue;
        }
        // The index stays put, because the erasure moves the next item into this position.
        remove_item(items_[i].get());
    }

    for (const document_storage_item& record : records) {
        // This also covers a document deleted here during the listing: its item is gone, and
        // without the check the older record would bring it back.
        if (changed.contains(record.id))
            continue;
        // Searches the items as they are now, including those just added, so a second record with
        // the same id updates the first one's item instead of adding another.
        const auto it =
            std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item->id == record.id; });
        if (it == items_.end()) {
            items_.push_back(make_item(record));
            item_added(items_.back().get());
        } else if (differs(**it, record)) {
            // The item is overwritten in place and keeps its address, so a document that holds the
            // pointer sees the new fields.
            cloud_document_list_item* item = it->get();
            assign(*item, record);
            item_changed(item);
        }
    }
    // One write for the whole merge, after its signals.
    write_cache();
}

cloud_document_list::handle_type cloud_document_list::create(std::wstring name, const content_type& content,
                                                             const completion_type<cloud_document_list_item*>& caller)
{
    // Shared by the wrapped completion and the returned handle, so it lives as long as either
    // needs it.
    auto cancelled = std::make_shared<bool>(false);
    const completion_type<cloud_document_list_item*> completion = unless_cancelled(cancelled, caller);
    // The storage operation runs to its end; only the caller's completion can be cancelled.
    primary_
        ->create(std::move(name), content,
                 [this, alive = token_.watch(), completion](const async::async_result<document_storage_item>& r) {
                     if (alive.alive()) {
                         on_created(r, completion);
                     } else if (completion) {
                         // The document exists in the storage, but there is no list to hold its item.
                         completion({r.value ? removed_error : r.error, std::nullopt});
                     }
                 })
        .release();
    return handle_type(new async::cancel_flag_operation(std::move(cancelled)));
}

void cloud_document_list::on_created(const async::async_result<document_storage_item>& result,
                                     const completion_type<cloud_document_list_item*>& completion)
{
    if (!result.value) {
        if (completion)
            completion({result.error, std::nullopt});
        return;
    }
    items_.push_back(make_item(*result.value));
    cloud_document_list_item* item = items_.back().get();
    // Without this note, a listing taken before the creation would lack the id, and the merge
    // would remove the new item.
    note_change(item->id);
    item_added(item);
    write_cache();
    if (completion)
        completion({{}, item});
}

cloud_document_list::handle_type cloud_document_list::save(const cloud_document_list_item* item,
                                                           const content_type& content,
                                                           const completion_type<bool>& completion)
{
    if (!is_listed(item))
        return post_removed(completion);
    // Sent now, the upload could reach the service after the deletion.
    if (is_being_deleted(item))
        return post_error(completion, deleting_error);
    // The storage's own handle goes back to the caller, with no flag in between as for create and
    // delete. The id is copied into the completion because the item may be destroyed before the
    // answer comes.
    return primary_->save(
        item->id, item->name, content,
        [this, alive = token_.watch(), item, id = item->id, completion](const async::async_result<bool>& r) {
            if (r.value && alive.alive()) {
                // No cache write follows: a save changes none of the fields that the cache holds.
                if (cloud_document_list_item* listed = find_listed(item, id))
                    item_changed(listed);
            }
            if (completion)
                completion(r);
        });
}

cloud_document_list::handle_type cloud_document_list::load(const cloud_document_list_item* item,
                                                           const completion_type<content_type>& completion)
{
    if (!is_listed(item))
        return post_removed(completion);
    // The completion uses nothing of the list, so it needs no liveness check.
    return primary_->load(item->id, [completion](const async::async_result<content_type>& r) {
        if (completion)
            completion(r);
    });
}

cloud_document_list::handle_type cloud_document_list::update(const cloud_document_list_item* item, std::wstring name,
                                                             std::string chat_id,
                                                             const completion_type<bool>& completion)
{
    if (!is_listed(item))
        return post_removed(completion);
    // The new values wait in this record and reach the item only on success; a failed update
    // leaves the item as it was.
    document_storage_item record{item->id, std::move(name), item->modification_time, std::move(chat_id)};
    return primary_->update(
        record, [this, alive = token_.watch(), item, record, completion](const async::async_result<bool>& r) {
            if (r.value && alive.alive()) {
                if (cloud_document_list_item* listed = find_listed(item, record.id)) {
                    note_change(record.id);
                    // Only the name and chat id are taken over. The record's modification time
                    // dates from the request, and a merge may have refreshed the item's since.
                    listed->name = record.name;
                    listed->chat_id = record.chat_id;
                    item_changed(listed);
                    write_cache();
                }
            }
            if (completion)
                completion(r);
        });
}

cloud_document_list::handle_type cloud_document_list::delete_document(const cloud_document_list_item* item,
                                                                      const completion_type<bool>& caller)
{
    if (!is_listed(item))
        return post_removed(caller);
    auto cancelled = std::make_shared<bool>(false);
    const completion_type<bool> completion = unless_cancelled(cancelled, caller);
    // Entered before the request is sent, so the completion finds an entry to erase. Each deletion
    // adds its own: with two under way for one document, the first answer lowers the count from 2
    // to 1, and saves are still refused until the second.
    deleting_.insert(item->id);
    // The storage operation runs to its end; only the caller's completion can be cancelled.
    primary_
        ->delete_document(
            item->id,
            [this, alive = token_.watch(), item, id = item->id, completion](const async::async_result<bool>& r) {
                // Answered: saves go through again, or find the item gone.
                if (alive.alive())
                    deleting_.erase(deleting_.find(id));
                if (r.value && alive.alive()) {
                    // Null when another deletion or the merge has already taken the item out; then
                    // nothing is announced a second time, and the caller still gets the result.
                    if (cloud_document_list_item* listed = find_listed(item, id)) {
                        // Uses the copied id, which outlives the item destroyed on the next line.
                        note_change(id);
                        remove_item(listed);
                        write_cache();
                    }
                }
                if (completion)
                    completion(r);
            })
        .release();
    return handle_type(new async::cancel_flag_operation(std::move(cancelled)));
}

cloud_document_list_item* cloud_document_list::find_listed(const cloud_document_list_item* item,
                                                           const std::wstring& id) const
{
    // Compares addresses only and reads the id through the list's own pointer, so `item` may
    // already be dangling.
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == item; });
    if (it == items_.end() || (*it)->id != id)
        return nullptr;
    return it->get();
}

bool cloud_document_list::contains(const cloud_document_list_item* item, const std::wstring& id) const
{
    return find_listed(item, id) != nullptr;
}

// Reads the id through `item`, which must therefore be null or still valid; save calls this only
// after is_listed.
bool cloud_document_list::is_being_deleted(const cloud_document_list_item* item) const
{
    return item && deleting_.contains(item->id);
}

bool cloud_document_list::is_listed(const cloud_document_list_item* item) const
{
    // Does not read through `item`, so a pointer to a destroyed item can be tested. Without an id
    // to compare, it cannot tell a later item at the same address from the earlier one.
    return item && std::any_of(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
}

void cloud_document_list::remove_item(cloud_document_list_item* item)
{
    // Comes before the erasure, so that listeners can still read the item and find it in the list.
    item_removed(item);
    // Found again: a listener may not change the list, but the position is not
    // taken on trust across the signal.
    const auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
    if (it == items_.end())
        return;
    // Moved out of the vector first, so the item is destroyed on return, when the list no longer
    // contains it.
    std::unique_ptr<cloud_document_list_item> doomed = std::move(*it);
    items_.erase(it);
}

void cloud_document_list::note_change(const std::wstring& id)
{
    // With no listing under way there is nothing older to guard against, and the set does not
    // grow.
    if (pending_listing_)
        changed_during_listing_.insert(id);
}

void cloud_document_list::write_cache()
{
    // The cache is rewritten as a whole, in list order, which is the order the next list built
    // from it starts with.
    std::vector<document_storage_item> records;
    records.reserve(items_.size());
    for (const auto& item : items_)
        records.push_back({item->id, item->name, item->modification_time, item->chat_id});
    write_settings_list(settings_, cache_key, records);
}

template <class T>
cloud_document_list::handle_type cloud_document_list::post_removed(const completion_type<T>& completion)
{
    return post_error(completion, removed_error);
}

template <class T>
cloud_document_list::handle_type cloud_document_list::post_error(const completion_type<T>& completion,
                                                                 const std::wstring& error)
{
    // Posted instead of called here, so the caller has its handle before the completion runs.
    // Completion and error are captured by copy and the list is not, so the action does not depend
    // on the list.
    return queue_.post_action([completion, error] {
        if (completion)
            completion({error, std::nullopt});
    });
}

} // namespace quobit
