#include "quobit/documents/file_ai_text_document.h"

#include "quobit/async/cancel_flag_operation.h"
#include "quobit/documents/file_saver.h"
#include "quobit/documents/liveness_token.h"
#include "quobit/documents/replacing_file.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/lines_to_utf8.h"
#include "quobit/text/text_document.h"

#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace quobit {

// What a running save shares with its worker: a snapshot of the document's
// lines, which the worker encodes into the bytes it writes, and the outcome.
//
// The snapshot reads the lines' own blocks; an edit made meanwhile copies the
// lines it changes and leaves the snapshot's as they were, so neither side
// waits for the other (tmvc/basic_line_snapshot.h).
class file_ai_text_document::save_run {
public:
    using snapshot_type = text::text_document::model_type::snapshot_type;

    save_run(snapshot_type lines, text::line_ends line_ends, std::uint64_t changes)
        : changes(changes), lines_(std::move(lines)), line_ends_(std::move(line_ends))
    {}

    // On the worker, first: the bytes.
    void read_lines()
    {
        try {
            bytes = line_ends_.write(text::lines_to_utf8(lines_->lines()));
        } catch (const std::exception& e) {
            // No memory for the bytes of a huge text: the save fails with
            // the reason, nothing written.
            error = e.what();
        }
        // The lines that edits gave up meanwhile go here, off the UI thread.
        lines_.reset();
    }

    // On the worker, when the save has ended: `bytes` are no longer needed.
    void finish() { std::string().swap(bytes); }

    // The text's changes when the save took it.
    const std::uint64_t changes;
    // Written by the worker before the save's completion runs, read by it.
    std::string bytes;
    std::string error;
    platform::file_identity identity;

private:
    // Read by the worker only.
    std::optional<snapshot_type> lines_;
    text::line_ends line_ends_;
};

file_ai_text_document::file_ai_text_document(std::filesystem::path path, std::wstring name, async::event_queue& queue,
                                             std::unique_ptr<text::text_document>&& text,
                                             std::unique_ptr<text::text_agent>&& agent,
                                             std::vector<net::cloud_client::chat_message> history)
    : ai_text_document(std::move(text), std::move(agent), std::move(history)),
      file_document(std::move(path), std::move(name)), queue_(queue)
{
    // The breaks an edit adds or removes, whoever makes it (typing, undo, the
    // assistant's changes): the others keep their kinds.
    auto& model = get_text_document().model;
    inserted_connection_ = model.inserted.connect(
        [this](const tmvc::range& r) { line_ends_.inserted(r.start.line, r.end.line - r.start.line); });
    erased_connection_ = model.erased.connect(
        [this](const tmvc::range& r) { line_ends_.erased(r.start.line, r.end.line - r.start.line); });
    before_insert_connection_ = model.before_insert.connect([this](const tmvc::range&) { ++changes_; });
    before_erase_connection_ = model.before_erase.connect([this](const tmvc::range&) { ++changes_; });
    before_replace_connection_ = model.before_replace.connect([this](const tmvc::range&) { ++changes_; });
    // Undo, Redo and a rejected change put back the kinds of the breaks they
    // bring back.
    get_text_document().history.set_break_kind_keeper(&line_ends_);
}

void file_ai_text_document::set_line_end(text::line_end line_end)
{
    line_ends_ = text::line_ends(line_end, get_text_document().model.line_count() - 1);
    ++changes_;
}

file_ai_text_document::~file_ai_text_document()
{
    // The running save still writes and completes, on its worker, without
    // the document (it holds its own snapshot of the lines); the saves
    // waiting for their turn are dropped.
    running_operation_.release();
    get_text_document().history.set_break_kind_keeper(nullptr);
}

document::handle_type file_ai_text_document::save(const save_completion& completion)
{
    return request_save(std::nullopt, completion);
}

document::handle_type file_ai_text_document::save_file(const std::filesystem::path& path,
                                                       const save_completion& completion)
{
    return request_save(path, completion);
}

document::handle_type file_ai_text_document::request_save(std::optional<std::filesystem::path> path,
                                                          const save_completion& completion)
{
    auto cancelled = std::make_shared<bool>(false);
    waiting_saves_.push_back({std::move(path), completion, cancelled});
    start_next_save();
    return handle_type(new async::cancel_flag_operation(std::move(cancelled)));
}

void file_ai_text_document::start_next_save()
{
    if (running_ || waiting_saves_.empty())
        return;
    save_request request = std::move(waiting_saves_.front());
    waiting_saves_.pop_front();
    // A save that waited behind a Save As writes where the document is now.
    const std::filesystem::path path = request.path ? *request.path : get_path();
    auto run = std::make_shared<save_run>(get_text_document().model.snapshot(), line_ends_, changes_);
    running_ = run;
    // The worker holds nothing of the document, only its snapshot of the
    // lines: the document may go while it writes.
    running_operation_ = queue_.post_background(
        [run, path, open = temporary_file_opening()](const std::atomic<bool>&) {
            run->read_lines();
            if (run->error.empty()) {
                file_saver saver(open);
                try {
                    run->error = saver.save(path, run->bytes);
                } catch (const std::exception& e) {
                    run->error = e.what();
                }
                if (run->error.empty())
                    run->identity = saver.get_identity();
            }
            run->finish();
        },
        [this, alive = alive_.watch(), run, request = std::move(request)] {
            if (alive.alive())
                finish_save(request, *run);
            else if (request.completion && !*request.cancelled)
                request.completion(result_of(*run));
        });
}

async::async_result<bool> file_ai_text_document::result_of(const save_run& run)
{
    async::async_result<bool> result;
    if (run.error.empty())
        result.value = true;
    else
        result.error = message_to_wide(run.error);
    return result;
}

void file_ai_text_document::finish_save(const save_request& request, const save_run& run)
{
    running_operation_.release();
    running_.reset();
    const async::async_result<bool> result = result_of(run);
    if (result.value) {
        set_identity(run.identity);
        // The file holds the text as it was when the save took it: saved only
        // while the text is still that one.
        if (changes_ == run.changes)
            get_text_document().set_modified(false);
        else
            get_text_document().history.mark_modified();
    }
    // The completion may close the document; a Save As gives it its new path
    // there, where the next save writes.
    const liveness_token::watcher alive = alive_.watch();
    if (request.completion && !*request.cancelled)
        request.completion(result);
    if (alive.alive())
        start_next_save();
}

file_ai_text_document::temporary_file_opener file_ai_text_document::temporary_file_opening() const
{
    return [](replacing_file& file) { return file.open(); };
}

} // namespace quobit
