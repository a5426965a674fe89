#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/cloud_document.h"
#include "quobit/documents/liveness_token.h"

#include <boost/signals2/connection.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace quobit {

// An AI text document whose text belongs to an item of the user's document
// list. It saves through the list, and saves itself 10000 ms after the last
// change of its text (typing, undo and redo, the agent's edits alike): each
// change restarts the wait, and an undo back to the saved text still uploads.
//
// An upload marks the text saved only if the text did not change while it was
// in flight; otherwise the document stays modified and the autosave that the
// change started uploads the rest.
//
// One upload at a time: the service may apply two uploads over parallel
// connections in either order, and keep the older text. A save asked for
// while an upload is in flight waits for it, and then uploads the text as it
// is at that moment; the saves that waited together share that one upload.
class cloud_ai_text_document : public virtual ai_text_document, public virtual cloud_document {
public:
    static constexpr std::chrono::milliseconds autosave_delay{10000};

    // The text is already loaded and marked saved, so building schedules nothing.
    cloud_ai_text_document(cloud_document_list& list, cloud_document_list_item* item, async::event_queue& queue,
                           std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
                           std::vector<net::cloud_client::chat_message> history);
    // A pending autosave never runs, and saves still in flight no longer
    // touch the document (their callers' completions still run).
    ~cloud_ai_text_document() override;

    // Uploads the whole text as UTF-8 without byte-order mark, at once or
    // after the upload in flight. Cancelling the handle only keeps the
    // completion from running; the upload goes on.
    handle_type save(const save_completion& completion) override;

private:
    struct save_request;
    using request_list = std::vector<std::shared_ptr<save_request>>;
    // Whether an upload is in flight and the saves that wait for it; shared
    // with the upload's completion, which may outlive the document.
    struct upload_state;

    void start_upload(request_list requests);
    void on_text_modified();
    void on_autosave_timer();

    async::event_queue& queue_;
    async::scoped_operation_handle<async::simple_async_operation> pending_autosave_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
    // Counts every change of the text, to tell whether an upload holds the
    // current text when it completes.
    std::uint64_t change_count_ = 0;
    std::shared_ptr<upload_state> uploads_;
    liveness_token token_;
};

} // namespace quobit
