#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/documents/document_storage_item.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quobit {

// One store of whole documents, identified by ids that the store itself issues
// (by `create`, or listed by `get_list`) and that are meaningful only to it.
//
// What every implementation guarantees for every operation:
// - The call returns at once with the operation's handle; the completion never
//   runs inside the call, not even when the outcome is known at once. It runs
//   later, on the UI thread, at most once.
// - Cancelling the handle before the completion's turn suppresses the
//   completion, and only that: what the store has already done stays done.
//   Dropping the handle releases the operation; the completion still runs.
// - Success is a value with an empty error; failure is no value with a
//   non-empty, user-readable error. The bool of save, delete_document and update
//   is always true.
// - Inputs are copied before the call returns; failures of the underlying store
//   arrive as error texts through the completion, never as exceptions.
class document_storage {
public:
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;
    template <class T>
    using callback_type = std::function<void(const async::async_result<T>&)>;
    using content_type = std::vector<std::byte>;

    // Stores `content` as the whole content of the document `id`.
    virtual handle_type save(const std::wstring& id, const std::wstring& name, const content_type& content,
                             const callback_type<bool>& callback) = 0;
    virtual handle_type delete_document(const std::wstring& id, const callback_type<bool>& callback) = 0;
    virtual handle_type load(const std::wstring& id, const callback_type<content_type>& callback) = 0;
    // Every document of the store, in the store's own order.
    virtual handle_type get_list(const callback_type<std::vector<document_storage_item>>& callback) = 0;
    // A new document with a new id; the value is its item.
    virtual handle_type create(std::wstring name, const content_type& content,
                               const callback_type<document_storage_item>& callback) = 0;
    // Stores the item's values for the document with the item's id.
    virtual handle_type update(const document_storage_item& item, const callback_type<bool>& callback) = 0;

    virtual ~document_storage() = default;

protected:
    document_storage() = default;
    document_storage(const document_storage&) = default;
    document_storage& operator=(const document_storage&) = default;
};

} // namespace quobit
