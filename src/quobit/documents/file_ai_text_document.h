#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/file_document.h"
#include "quobit/documents/liveness_token.h"
#include "quobit/text/line_ends.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quobit {

class replacing_file;

// An AI text document kept in a local file (or not saved yet: empty path). No
// automatic save.
//
// A save writes on a worker, so that a large text, a slow disk or a file that
// another program keeps locked never holds the window. It takes the text as
// it is when the save starts, as a snapshot of its lines that the worker
// encodes: nothing is copied or encoded on the UI thread, and an edit made
// meanwhile copies only the lines it changes, without waiting for the
// worker. Edits go on meanwhile; the text is marked saved only if it has
// not changed since the save took it. The saves
// of one document run one after another, in the order they were asked for.
class file_ai_text_document : public virtual ai_text_document, public virtual file_document {
public:
    file_ai_text_document(std::filesystem::path path, std::wstring name, async::event_queue& queue,
                          std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
                          std::vector<net::cloud_client::chat_message> history);
    ~file_ai_text_document() override;

    // Saves to the document's path as it is when the save starts; with none
    // it fails at opening the file.
    handle_type save(const save_completion& completion) override;

    // Writes the text as UTF-8 without byte-order mark, every line ended as
    // the document's line ends say, byte for byte, as every save of the
    // editor writes a file (`file_saver`): a failed save leaves an existing
    // file as it was. A failure's text names the step and the file, and ends
    // with the system's reason. On success the document knows the file it
    // wrote, and the text is marked saved before the completion runs unless
    // it changed during the save (then it stays modified: the file holds the
    // text from before the change); on failure the modified state stays.
    // Cancelling the handle only keeps the completion from running. A
    // document that goes while it saves does not wait for the running save:
    // that one ends on its worker and completes all the same; the saves
    // still waiting for their turn are dropped.
    handle_type save_file(const std::filesystem::path& path, const save_completion& completion) override;

    // How each line ends on disk: a loaded file keeps the line ends it was read
    // with, each where it was, and they follow every edit of the text; new
    // breaks take the kind most lines have ("\n" in a new document).
    const text::line_ends& get_line_ends() const { return line_ends_; }
    void set_line_ends(text::line_ends line_ends) { line_ends_ = std::move(line_ends); }
    // The kind a new line break is written with.
    text::line_end get_line_end() const { return line_ends_.new_line_end(); }
    // Every line of the text, and every new one, ends with `line_end`.
    void set_line_end(text::line_end line_end);

protected:
    // Opens `file`, which makes its temporary file; returns why the system
    // refused it, or nothing.
    using temporary_file_opener = std::function<std::error_code(replacing_file&)>;
    // How the save starting now opens its temporary file; tests stand in for
    // a refusal here. What it returns runs on the save's worker, which may
    // still write after the document has gone: it holds nothing of the
    // document.
    virtual temporary_file_opener temporary_file_opening() const;

private:
    class save_run;
    struct save_request {
        // None: the document's path when the save starts.
        std::optional<std::filesystem::path> path;
        save_completion completion;
        std::shared_ptr<bool> cancelled;
    };

    handle_type request_save(std::optional<std::filesystem::path> path, const save_completion& completion);
    // Starts the first waiting save, if any and none runs.
    void start_next_save();
    void finish_save(const save_request& request, const save_run& run);
    static async::async_result<bool> result_of(const save_run& run);

    async::event_queue& queue_;
    text::line_ends line_ends_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection before_insert_connection_;
    boost::signals2::scoped_connection before_erase_connection_;
    boost::signals2::scoped_connection before_replace_connection_;
    // Changes of the text so far: a save marks the text saved only if none
    // came after the save took it.
    std::uint64_t changes_ = 0;
    std::deque<save_request> waiting_saves_;
    // What the running save shares with its worker; null when none runs.
    std::shared_ptr<save_run> running_;
    async::scoped_operation_handle<async::abstract_async_operation> running_operation_;
    liveness_token alive_;
};

} // namespace quobit
