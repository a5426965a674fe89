#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/cloud_document_list_item.h"
#include "quobit/documents/document_storage.h"
#include "quobit/documents/liveness_token.h"
#include "quobit/runtime/settings_storage.h"

#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quobit {

// The user's stored documents: shown at once from the settings cache
// "document_list", refreshed once from the primary storage when the list is
// built, and the way every operation on a listed document runs. The secondary
// storage is only kept alive, never called. Nothing sorts the list and it
// never lists again.
//
// Invariant: the items are exactly what listeners have been told about: read
// from the cache before anyone could connect, or announced with item_added;
// every item taken out was announced with item_removed first, while still
// valid and listed.
//
// In every completion the list's own change and its signal come first, then
// the cache write, then the caller's completion, so that listeners already
// reflect the change when the caller hears of it. The caller's completion gets
// the storage's result even when the list or the item is gone by then; a gone
// list or item is never touched.
//
// The listing may have been taken before changes whose answers reach the list
// first: a document the list made, deleted or renamed while its listing was
// under way keeps what the list made of it.
//
// Cancelling the handle of a create or a delete only keeps the caller's
// completion from running: the storage may have made or deleted the document
// already, so the operation goes on and the list still follows its result.
class cloud_document_list {
public:
    using handle_type = document_storage::handle_type;
    using content_type = document_storage::content_type;
    template <class T>
    using completion_type = std::function<void(const async::async_result<T>&)>;

    boost::signals2::signal<void(cloud_document_list_item*)> item_added;
    // The item is about to be destroyed; it is still valid and listed.
    boost::signals2::signal<void(cloud_document_list_item*)> item_removed;
    // The item's fields were replaced, or its content was saved.
    boost::signals2::signal<void(cloud_document_list_item*)> item_changed;
    // The listing failed; carries the storage's error text.
    boost::signals2::signal<void(const std::wstring&)> load_failed;

    cloud_document_list(async::event_queue& queue, settings_storage& settings,
                        std::unique_ptr<document_storage> primary, std::unique_ptr<document_storage> secondary);
    // Destroys the items without announcing them and cancels the listing.
    ~cloud_document_list();

    cloud_document_list(const cloud_document_list&) = delete;
    cloud_document_list& operator=(const cloud_document_list&) = delete;

    // On success the new item, already announced and listed.
    handle_type create(std::wstring name, const content_type& content,
                       const completion_type<cloud_document_list_item*>& completion);
    // Stores the content of a listed document; item_changed on success. Fails
    // with `deleting_error`, sending nothing, while a deletion of the document
    // is under way: edits must not reach the service after its deletion.
    handle_type save(const cloud_document_list_item* item, const content_type& content,
                     const completion_type<bool>& completion);
    handle_type load(const cloud_document_list_item* item, const completion_type<content_type>& completion);
    // Sets both the name and the chat id; callers that change one pass the
    // item's current value of the other.
    handle_type update(const cloud_document_list_item* item, std::wstring name, std::string chat_id,
                       const completion_type<bool>& completion);
    // Deletes the document; on success its item leaves the list.
    handle_type delete_document(const cloud_document_list_item* item, const completion_type<bool>& completion);

    const std::vector<std::unique_ptr<cloud_document_list_item>>& get_items() const { return items_; }
    // Whether `item` is still listed as the document `id` (a freed address may
    // belong to a later item).
    bool contains(const cloud_document_list_item* item, const std::wstring& id) const;
    // Whether a deletion of the item's document has been sent and not yet answered.
    bool is_being_deleted(const cloud_document_list_item* item) const;
    // The settings the list keeps its cache in, which also keep what the
    // documents' chats owe the service.
    settings_storage& get_settings() const { return settings_; }

    // The error of an operation on an item that is not (or no longer) listed.
    static const std::wstring removed_error;
    // The error of a save of a document whose deletion is under way.
    static const std::wstring deleting_error;

private:
    void on_listed(const async::async_result<std::vector<document_storage_item>>& result);
    void on_created(const async::async_result<document_storage_item>& result,
                    const completion_type<cloud_document_list_item*>& completion);
    // The item if it is still listed: the same address and the same id, as a
    // freed address may be reused by a later item.
    cloud_document_list_item* find_listed(const cloud_document_list_item* item, const std::wstring& id) const;
    bool is_listed(const cloud_document_list_item* item) const;
    void remove_item(cloud_document_list_item* item);
    // Notes a change of the document `id` that a listing under way may predate.
    void note_change(const std::wstring& id);
    void write_cache();
    // A handle whose completion reports `removed_error`, later.
    template <class T>
    handle_type post_removed(const completion_type<T>& completion);
    // A handle whose completion reports `error`, later.
    template <class T>
    handle_type post_error(const completion_type<T>& completion, const std::wstring& error);

    async::event_queue& queue_;
    settings_storage& settings_;
    std::unique_ptr<document_storage> primary_;
    std::unique_ptr<document_storage> secondary_;
    async::scoped_operation_handle<async::abstract_async_operation> pending_listing_;
    // The documents made, deleted or renamed here while the listing was under way.
    std::set<std::wstring> changed_during_listing_;
    // The ids of the documents with a deletion sent and not yet answered, once
    // per deletion.
    std::multiset<std::wstring> deleting_;
    std::vector<std::unique_ptr<cloud_document_list_item>> items_;
    liveness_token token_;
};

} // namespace quobit
