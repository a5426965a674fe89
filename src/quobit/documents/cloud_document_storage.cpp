/*
 * Carries out each storage operation as one request of the cloud client. Operations that take an
 * id parse it first; a bad one is answered through the event queue and never reaches the client.
 * Otherwise the client gets a wrapper that turns its result into the caller's type. The wrappers
 * and the queued action capture only a copy of the caller's callback, so none of them refers to
 * the storage when it runs.
 */
#include "quobit/documents/cloud_document_storage.h"

#include "quobit/runtime/string_converter.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace quobit {

namespace {

const char* const upload_content_type = "text/plain";

// A fixed set of six characters, so parsing an id does not depend on the locale; other Unicode
// spaces, such as the no-break space, are not skipped.
bool is_blank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// The completion of an operation whose value is only "it worked".
template <class T>
net::cloud_client::callback_type<T> succeeds_with_true(const document_storage::callback_type<bool>& callback)
{
    // Captured by value: the result arrives after the call has returned, when the caller's
    // function object may be gone.
    return [callback](const async::async_result<T>& result) {
        if (!callback)
            return;
        // The presence of a value decides, not what it holds; this lets one template serve both
        // document and bool results.
        if (result.value)
            callback({{}, true});
        else
            callback({result.error, {}});
    };
}

} // namespace

cloud_document_storage::cloud_document_storage(net::cloud_client& client, async::event_queue& queue)
    : client_(&client), queue_(&queue)
{}

// For example, L" -12abc" gives -12 and L"+7" gives 7, while L"", L"-" and L"x1" give none.
std::optional<int> cloud_document_storage::parse_document_id(const std::wstring& id)
{
    std::size_t i = 0;
    while (i < id.size() && is_blank(id[i]))
        ++i;
    bool negative = false;
    if (i < id.size() && (id[i] == L'+' || id[i] == L'-')) {
        negative = id[i] == L'-';
        ++i;
    }
    // The largest magnitude allowed: 2147483647, or 2147483648 after a minus sign. The minimum is
    // widened before it is negated, because its negation does not fit an int.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    std::int64_t magnitude = 0;
    bool any_digit = false;
    for (; i < id.size() && id[i] >= L'0' && id[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + (id[i] - L'0');
        // Checked after each digit, so the magnitude is at most 2147483648 before the next
        // multiplication and at most 21474836489 after it; 64 bits cannot overflow, however long
        // the id is.
        if (magnitude > limit)
            return std::nullopt;
        any_digit = true;
    }
    if (!any_digit)
        return std::nullopt;
    // Negated while still 64 bits wide, so 2147483648 becomes -2147483648 before the cast, which
    // then loses nothing.
    return static_cast<int>(negative ? -magnitude : magnitude);
}

document_storage_item cloud_document_storage::to_document_storage_item(const net::cloud_client::document& document)
{
    // The id text written here is what parse_document_id reads back when the item's id returns in
    // a later call.
    return {std::to_wstring(document.id), document.name, 0,
            document.chat_session_id ? wide_to_utf8(*document.chat_session_id) : std::string()};
}

// Posting, rather than calling back directly, keeps the completion out of the caller's call and
// yields a handle to return, as a real request does. T is deduced from the callback, so each
// operation fails with its own result type.
template <class T>
document_storage::handle_type cloud_document_storage::post_invalid_id(const callback_type<T>& callback)
{
    return queue_->post_action([callback] {
        if (callback)
            callback({L"invalid document id", {}});
    });
}

document_storage::handle_type cloud_document_storage::save(const std::wstring& id, const std::wstring& name,
                                                           const content_type& content,
                                                           const callback_type<bool>& callback)
{
    const auto service_id = parse_document_id(id);
    if (!service_id)
        return post_invalid_id(callback);
    return client_->save_document(*service_id, name, content, upload_content_type,
                                  succeeds_with_true<net::cloud_client::document>(callback));
}

document_storage::handle_type cloud_document_storage::delete_document(const std::wstring& id,
                                                                      const callback_type<bool>& callback)
{
    const auto service_id = parse_document_id(id);
    if (!service_id)
        return post_invalid_id(callback);
    return client_->delete_document(*service_id, succeeds_with_true<bool>(callback));
}

document_storage::handle_type cloud_document_storage::load(const std::wstring& id,
                                                           const callback_type<content_type>& callback)
{
    const auto service_id = parse_document_id(id);
    if (!service_id)
        return post_invalid_id(callback);
    // The client's result already has the caller's type and passes through unchanged; the wrapper
    // is there only to tolerate an empty callback.
    return client_->load_document(*service_id, [callback](const async::async_result<content_type>& result) {
        if (callback)
            callback(result);
    });
}

document_storage::handle_type cloud_document_storage::get_list(
    const callback_type<std::vector<document_storage_item>>& callback)
{
    return client_->get_documents(
        [callback](const async::async_result<std::vector<net::cloud_client::document>>& result) {
            if (!callback)
                return;
            // A failed result has no list to dereference, so it must leave before the conversion
            // below.
            if (!result.value) {
                callback({result.error, {}});
                return;
            }
            std::vector<document_storage_item> items;
            items.reserve(result.value->size());
            for (const auto& document : *result.value)
                items.push_back(to_document_storage_item(document));
            callback({{}, std::move(items)});
        });
}

document_storage::handle_type cloud_document_storage::create(std::wstring name, const content_type& content,
                                                             const callback_type<document_storage_item>& callback)
{
    // The new document's id is known only from the service's answer, so the item is built from
    // that result, not from the arguments.
    return client_->create_document(name, content, upload_content_type,
                                    [callback](const async::async_result<net::cloud_client::document>& result) {
                                        if (!callback)
                                            return;
                                        if (result.value)
                                            callback({{}, to_document_storage_item(*result.value)});
                                        else
                                            callback({result.error, {}});
                                    });
}

document_storage::handle_type cloud_document_storage::update(const document_storage_item& item,
                                                             const callback_type<bool>& callback)
{
    const auto service_id = parse_document_id(item.id);
    if (!service_id)
        return post_invalid_id(callback);
    // Stays without a value for an empty chat id, which the client can tell apart from an empty
    // string. The item's modification time is not sent at all.
    std::optional<std::wstring> chat_id;
    if (!item.chat_id.empty())
        chat_id = utf8_to_wide(item.chat_id);
    return client_->update_document(*service_id, item.name, std::move(chat_id),
                                    succeeds_with_true<net::cloud_client::document>(callback));
}

} // namespace quobit
