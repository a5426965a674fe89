#include "quobit/documents/file_ai_text_document.h"

#include "quobit/documents/in_place_file.h"
#include "quobit/documents/path_text.h"
#include "quobit/documents/replacing_file.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/lines_to_utf8.h"
#include "quobit/text/text_document.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace quobit {

namespace {

// `what` failed, followed by the system's reason where there is one: a
// message that only names the file leaves the user guessing.
std::string failure(const std::string& what, const QString& reason)
{
    if (reason.isEmpty())
        return what;
    return what + ": " + reason.toStdString();
}

std::string open_error(const std::string& path_utf8, const QString& reason)
{
    return failure("Can't open file " + path_utf8 + " for writing", reason);
}

std::string write_error(const std::string& path_utf8, const QString& reason)
{
    return failure("Can't write file " + path_utf8, reason);
}

// Writes the bytes into the file itself; the error text, or empty. With
// `refusal`, the file was to be written in place only because no file could
// be made beside it: a missing file is then told with that reason.
std::string write_in_place(const QString& name, const std::string& bytes, const std::string& path_utf8,
                           const QString& refusal = {})
{
    in_place_file file(name);
    const std::error_code failed = file.write(bytes);
    if (!failed)
        return {};
    if (!file.failed_at_open())
        return write_error(path_utf8, file.error_string());
    if (!refusal.isEmpty() && failed == std::errc::no_such_file_or_directory)
        return open_error(path_utf8, refusal);
    return open_error(path_utf8, file.error_string());
}

} // namespace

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
}

void file_ai_text_document::set_line_end(text::line_end line_end)
{
    line_ends_ = text::line_ends(line_end, get_text_document().model.line_count() - 1);
}

file_ai_text_document::~file_ai_text_document() = default;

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
    const std::string path_utf8 = path_to_utf8(path);
    if (path_utf8.empty())
        return message_to_wide(open_error(path_utf8, {}));
    const QString name = QString::fromUtf8(path_utf8.data(), static_cast<qsizetype>(path_utf8.size()));
    const std::string bytes = line_ends_.write(text::lines_to_utf8(get_text_document().model.lines()));

    // Writing over the target in place would leave it truncated or partly
    // written when the disk fills up; the temporary file is dropped instead.
    replacing_file file(name);
    if (const std::error_code refused = open_temporary_file(file)) {
        const QString reason =
            file.error_string().isEmpty() ? QString::fromLocal8Bit(refused.message()) : file.error_string();
        // The user's file may lie in a folder where no file may be added, only
        // the file itself written: then in place, rather than not at all.
        // Any other failure (a full disk, say) keeps the file as it is.
        if (refused == std::errc::permission_denied || refused == std::errc::operation_not_permitted)
            return message_to_wide(write_in_place(file.final_name(), bytes, path_utf8, reason));
        return message_to_wide(open_error(path_utf8, reason));
    }
    // A file that a new one can't replace without changing what the user did
    // not ask to change (its other names, owner, group or rights).
    if (file.in_place())
        return message_to_wide(write_in_place(file.final_name(), bytes, path_utf8));
    if (file.write(bytes))
        return message_to_wide(write_error(path_utf8, file.error_string()));
    if (file.flush())
        return message_to_wide(failure("Can't flush file " + path_utf8, file.error_string()));
    // Syncs the temporary file and renames it over the target; a folder that
    // refuses the rename over the file (the sticky bit) lets it be written.
    if (file.commit()) {
        if (file.in_place())
            return message_to_wide(write_in_place(file.final_name(), bytes, path_utf8));
        return message_to_wide(write_error(path_utf8, file.error_string()));
    }
    return {};
}

} // namespace quobit
