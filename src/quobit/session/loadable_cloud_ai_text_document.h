#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/cloud_document_list_item.h"
#include "quobit/net/cloud_client.h"
#include "quobit/session/loadable_ai_document.h"
#include "quobit/session/openai_settings.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quobit {

// The loadable document of an item of the user's document list: reads the
// content through the list and becomes a cloud AI text document over the same
// list and item. A new chat id is recorded in the item, its storage and the
// list's cache.
class loadable_cloud_ai_text_document : public loadable_ai_document {
public:
    // The name shown is the item's name now; later renames of the item do not
    // change it. Starts loading at once. The item belongs to the list.
    loadable_cloud_ai_text_document(net::cloud_client& client, async::event_queue& queue, cloud_document_list& list,
                                    cloud_document_list_item* item, std::optional<openai_settings> openai);
    ~loadable_cloud_ai_text_document() override;

protected:
    std::unique_ptr<ai_text_document> create_loaded_document(
        std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
        std::vector<net::cloud_client::chat_message>&& history) override;
    // Keeps the name the item has at this moment. An item that has left the
    // list fails through the list.
    handle_type update_chat_id(const std::wstring& chat_id, const update_completion& completion) override;

private:
    void start_document_load();

    async::event_queue& queue_;
    cloud_document_list& list_;
    // Null once the item has left the list (it is destroyed then): a
    // document loaded afterwards holds no item and its saves fail.
    cloud_document_list_item* item_;
    boost::signals2::scoped_connection removed_connection_;
};

} // namespace quobit
