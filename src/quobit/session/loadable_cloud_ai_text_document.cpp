/*
 * Loads the text of a document list item through the list and feeds it to the base class, which
 * calls back here to build the real document and to record a new chat id. Those callbacks come
 * later, so they share an item pointer that is cleared when the item leaves the list.
 */
#include "quobit/session/loadable_cloud_ai_text_document.h"

#include "quobit/documents/cloud_ai_text_document.h"
#include "quobit/runtime/string_converter.h"

#include <utility>

namespace quobit {

// `item` must not be null: its name and chat id are read here.
loadable_cloud_ai_text_document::loadable_cloud_ai_text_document(net::cloud_client& client, async::event_queue& queue,
                                                                 cloud_document_list& list,
                                                                 cloud_document_list_item* item,
                                                                 std::optional<openai_settings> openai)
    : loadable_ai_document(item->name, client, queue, item->chat_id, std::string(), std::move(openai)), queue_(queue),
      list_(list), item_(item),
      removed_connection_(list.item_removed.connect([this](cloud_document_list_item* removed) {
          if (removed == item_)
              item_ = nullptr;
      }))
{
    start_document_load();
}

loadable_cloud_ai_text_document::~loadable_cloud_ai_text_document() = default;

void loadable_cloud_ai_text_document::start_document_load()
{
    // The base holds this operation and cancels it on destruction, so the captured `this` isn't
    // used afterwards.
    set_pending_operation(
        list_.load(item_, [this](const async::async_result<content_type>& result) { on_content_loaded(result); }));
}

std::unique_ptr<ai_text_document> loadable_cloud_ai_text_document::create_loaded_document(
    std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
    std::vector<net::cloud_client::chat_message>&& history)
{
    // `item_` is null here if the item was removed during the load.
    return std::make_unique<cloud_ai_text_document>(list_, item_, queue_, std::move(text), std::move(agent),
                                                    std::move(history));
}

loadable_ai_document::handle_type loadable_cloud_ai_text_document::update_chat_id(const std::wstring& chat_id,
                                                                                  const update_completion& completion)
{
    // For a removed item the list answers with its own error.
    std::wstring name = item_ ? item_->name : std::wstring();
    // The name goes along with the id, so a name remembered from construction could undo a later
    // rename.
    return list_.update(item_, std::move(name), wide_to_utf8(chat_id), completion);
}

} // namespace quobit
