#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/file_document.h"
#include "quobit/text/line_ends.h"

#include <boost/signals2/connection.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace quobit {

class replacing_file;

// An AI text document kept in a local file (or not saved yet: empty path). The
// file is written inside the save call; only the completion is posted to the
// event queue. No automatic save.
class file_ai_text_document : public virtual ai_text_document, public virtual file_document {
public:
    file_ai_text_document(std::filesystem::path path, std::wstring name, async::event_queue& queue,
                          std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
                          std::vector<net::cloud_client::chat_message> history);
    ~file_ai_text_document() override;

    // Saves to the document's path; with none it fails at opening the file.
    handle_type save(const save_completion& completion) override;

    // Writes the text as UTF-8 without byte-order mark, every line ended as
    // the document's line ends say, byte for byte, as every save of the
    // editor writes a file (`file_saver`): a failed save leaves an existing
    // file as it was. A failure's text names the step and the file, and ends
    // with the system's reason. On success the text is marked saved before
    // this returns, and the document knows the file it wrote; on failure the
    // modified state stays.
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
    // refused it, or nothing. Tests stand in for a refusal here.
    virtual std::error_code open_temporary_file(replacing_file& file);

private:
    // The error text of a failed write; empty when the file was written.
    std::wstring write_file(const std::filesystem::path& path);

    async::event_queue& queue_;
    text::line_ends line_ends_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
};

} // namespace quobit
