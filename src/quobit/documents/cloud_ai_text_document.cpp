#include "quobit/documents/cloud_ai_text_document.h"

#include "quobit/async/cancel_flag_operation.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/text/lines_to_utf8.h"
#include "quobit/text/text_document.h"

#include <cstring>
#include <utility>

namespace quobit {

struct cloud_ai_text_document::save_request {
    save_completion completion;
    bool cancelled = false;
};

struct cloud_ai_text_document::upload_state {
    bool uploading = false;
    request_list waiting;
};

namespace {

const wchar_t* const closed_error = L"The document was closed before it could be saved";

} // namespace

cloud_ai_text_document::cloud_ai_text_document(cloud_document_list& list, cloud_document_list_item* item,
                                               async::event_queue& queue, std::unique_ptr<text::text_document>&& text,
                                               std::unique_ptr<text::text_agent>&& agent,
                                               std::vector<net::cloud_client::chat_message> history)
    : ai_text_document(std::move(text), std::move(agent), std::move(history)), cloud_document(list, item),
      queue_(queue), uploads_(std::make_shared<upload_state>())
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
    auto request = std::make_shared<save_request>(save_request{completion});
    // The caller's handle on this save: cancelling keeps its completion from
    // running, while the upload itself, which other saves may share, goes on.
    handle_type ticket(new async::cancel_flag_operation(std::shared_ptr<bool>(request, &request->cancelled)));
    if (uploads_->uploading)
        uploads_->waiting.push_back(std::move(request));
    else
        start_upload({std::move(request)});
    return ticket;
}

void cloud_ai_text_document::start_upload(request_list requests)
{
    const std::string utf8 = text::lines_to_utf8(get_text_document().model.lines());
    std::vector<std::byte> bytes(utf8.size());
    if (!utf8.empty())
        std::memcpy(bytes.data(), utf8.data(), utf8.size());

    uploads_->uploading = true;
    // Released at once: the completion runs whatever becomes of the document.
    get_list()
        .save(get_item(), bytes,
              [this, alive = token_.watch(), state = uploads_, started_at = change_count_,
               requests = std::move(requests)](const async::async_result<bool>& result) {
                  state->uploading = false;
                  // A change made during the upload is not in it; and the
                  // service now holds neither the text shown nor the one saved
                  // before, which an undo may have brought back meanwhile.
                  if (result.value && alive.alive()) {
                      if (change_count_ == started_at)
                          get_text_document().set_modified(false);
                      else
                          get_text_document().history.mark_modified();
                  }
                  // The next upload starts before anyone hears of this one, so
                  // that a save asked for from a completion waits behind it.
                  request_list next = std::exchange(state->waiting, {});
                  std::erase_if(next, [](const auto& request) { return request->cancelled; });
                  if (!next.empty() && alive.alive())
                      start_upload(std::exchange(next, {}));
                  for (const auto& request : requests) {
                      if (!request->cancelled && request->completion)
                          request->completion(result);
                  }
                  // Saves that waited for a document closed meanwhile: nothing uploads them.
                  for (const auto& request : next) {
                      if (!request->cancelled && request->completion)
                          request->completion({closed_error, std::nullopt});
                  }
              })
        .release();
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
