#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/documents/document_storage.h"
#include "quobit/net/cloud_client.h"

#include <optional>
#include <string>

namespace quobit {

// Documents kept in the user's account on the cloud service: each operation is
// one document operation of the cloud client, whose completion it maps. Ids are
// the service's integer document ids as decimal text; modification times are
// always 0; uploads are declared "text/plain". The storage keeps no state.
//
// An id that names no cloud document (it does not begin with a decimal number,
// or the number lies outside the service's 32-bit range) sends no request: the
// operation fails with "invalid document id" through the event queue.
class cloud_document_storage : public document_storage {
public:
    // Neither is owned; both outlive the storage.
    cloud_document_storage(net::cloud_client& client, async::event_queue& queue);

    cloud_document_storage(const cloud_document_storage&) = delete;
    cloud_document_storage& operator=(const cloud_document_storage&) = delete;

    handle_type save(const std::wstring& id, const std::wstring& name, const content_type& content,
                     const callback_type<bool>& callback) override;
    handle_type delete_document(const std::wstring& id, const callback_type<bool>& callback) override;
    handle_type load(const std::wstring& id, const callback_type<content_type>& callback) override;
    handle_type get_list(const callback_type<std::vector<document_storage_item>>& callback) override;
    handle_type create(std::wstring name, const content_type& content,
                       const callback_type<document_storage_item>& callback) override;
    // Always sends the name; sends the chat id only when it is not empty, so an
    // empty one leaves the service's association as it was.
    handle_type update(const document_storage_item& item, const callback_type<bool>& callback) override;

    // The service's id in a storage id: leading white space skipped, an optional
    // sign, then decimal digits up to the first other character. None when there
    // is no digit or the number does not fit a signed 32-bit integer.
    static std::optional<int> parse_document_id(const std::wstring& id);
    // id as decimal text, name unchanged, modification time 0, chat id in UTF-8
    // (empty when the document has none).
    static document_storage_item to_document_storage_item(const net::cloud_client::document& document);

private:
    template <class T>
    handle_type post_invalid_id(const callback_type<T>& callback);

    net::cloud_client* client_;
    async::event_queue* queue_;
};

} // namespace quobit
