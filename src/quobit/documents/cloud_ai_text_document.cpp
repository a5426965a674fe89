#include "quobit/documents/cloud_ai_text_document.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/text_document.h"

#include <cstring>
#include <utility>

namespace quobit {

cloud_ai_text_document::cloud_ai_text_document(cloud_document_list& list, cloud_document_list_item* item,
                                               async::event_queue& queue, std::unique_ptr<text::text_document>&& text,
                                               std::unique_ptr<text::text_agent>&& agent,
                                               std::vector<net::cloud_client::chat_message> history)
    : ai_text_document(std::move(text), std::move(agent), std::move(history)), cloud_document(list, item), queue_(queue)
{
    auto& model = get_text_document().model;
    inserted_connection_ = model.inserted.connect([this](const tmvc::range&) { on_text_modified(); });
    erased_connection_ = model.erased.connect([this](const tmvc::range&) { on_text_modified(); });
    replaced_connection_ = model.replaced.connect([this](const tmvc::range&) { on_text_modified(); });
}

cloud_ai_text_document::~cloud_ai_text_document()
{
    inserted_connection_.disconnect();
    erased_connection_.disconnect();
    replaced_connection_.disconnect();
    pending_autosave_.reset();
}

document::handle_type cloud_ai_text_document::save(const save_completion& completion)
{
    const std::string utf8 = wide_to_utf8(get_text_document().get_text());
    std::vector<std::byte> bytes(utf8.size());
    if (!utf8.empty())
        std::memcpy(bytes.data(), utf8.data(), utf8.size());

    return get_list().save(get_item(), bytes,
                           [this, alive = token_.watch(), started_at = change_count_,
                            completion](const async::async_result<bool>& result) {
                               // A change made during the upload is not in it.
                               if (result.value && alive.alive() && change_count_ == started_at)
                                   get_text_document().set_modified(false);
                               if (completion)
                                   completion(result);
                           });
}

void cloud_ai_text_document::on_text_modified()
{
    ++change_count_;
    // The new wait is posted before the old one is cancelled, so at most one is ever pending.
    auto next = queue_.post_action_delayed(autosave_delay, [this] { on_autosave_timer(); });
    pending_autosave_ = std::move(next);
}

void cloud_ai_text_document::on_autosave_timer()
{
    autosave_started();
    save([this, alive = token_.watch()](const async::async_result<bool>& result) {
        if (alive.alive())
            autosave_finished(result.value ? std::wstring() : result.error);
    }).release();
}

} // namespace quobit
