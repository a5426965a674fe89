#include "quobit/documents/file_ai_text_document.h"

#include "quobit/documents/file_saver.h"
#include "quobit/documents/replacing_file.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/lines_to_utf8.h"
#include "quobit/text/text_document.h"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace quobit {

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
    // Undo, Redo and a rejected change put back the kinds of the breaks they
    // bring back.
    get_text_document().history.set_break_kind_keeper(&line_ends_);
}

void file_ai_text_document::set_line_end(text::line_end line_end)
{
    line_ends_ = text::line_ends(line_end, get_text_document().model.line_count() - 1);
}

file_ai_text_document::~file_ai_text_document()
{
    get_text_document().history.set_break_kind_keeper(nullptr);
}

document::handle_type file_ai_text_document::save(const save_completion& completion)
{
    return save_file(get_path(), completion);
}

document::handle_type file_ai_text_document::save_file(const std::filesystem::path& path,
                                                       const save_completion& completion)
{
    async::async_result<bool> result;
    std::wstring error;
    try {
        error = write_file(path);
    } catch (const std::exception& e) {
        error = message_to_wide(e.what());
    }
    if (error.empty()) {
        result.value = true;
        get_text_document().set_modified(false);
    } else {
        result.error = std::move(error);
    }
    return queue_.post_action([completion, result] {
        if (completion)
            completion(result);
    });
}

std::error_code file_ai_text_document::open_temporary_file(replacing_file& file)
{
    return file.open();
}

std::wstring file_ai_text_document::write_file(const std::filesystem::path& path)
{
    file_saver saver([this](replacing_file& file) { return open_temporary_file(file); });
    const std::string bytes = line_ends_.write(text::lines_to_utf8(get_text_document().model.lines()));
    const std::string error = saver.save(path, bytes);
    if (!error.empty())
        return message_to_wide(error);
    set_identity(saver.get_identity());
    return {};
}

} // namespace quobit
