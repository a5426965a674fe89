#include "quobit/documents/file_ai_text_document.h"

#include "quobit/documents/path_text.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/text_document.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <exception>
#include <utility>

namespace quobit {

namespace {

// The text with "\r\n" in place of every "\n".
std::string with_crlf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

} // namespace

file_ai_text_document::file_ai_text_document(std::filesystem::path path, std::wstring name, async::event_queue& queue,
                                             std::unique_ptr<text::text_document>&& text,
                                             std::unique_ptr<text::text_agent>&& agent,
                                             std::vector<net::cloud_client::chat_message> history)
    : ai_text_document(std::move(text), std::move(agent), std::move(history)),
      file_document(std::move(path), std::move(name)), queue_(queue)
{}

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

std::wstring file_ai_text_document::write_file(const std::filesystem::path& path)
{
    const std::string path_utf8 = path_to_utf8(path);
    // Writing over the target in place would leave it truncated or partly
    // written when the disk fills up; the temporary file is dropped instead.
    QSaveFile file(QString::fromUtf8(path_utf8.data(), static_cast<qsizetype>(path_utf8.size())));
    // The user's file may lie in a folder where only the file itself may be
    // written: then in place, rather than not at all.
    file.setDirectWriteFallback(true);
    if (path_utf8.empty() || !file.open(QIODevice::WriteOnly))
        return message_to_wide("Can't open file " + path_utf8 + " for writing");

    std::string bytes = wide_to_utf8(get_text_document().get_text());
    if (line_end_ == text::line_end::crlf)
        bytes = with_crlf(bytes);
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size)
        return message_to_wide("Can't write file " + path_utf8);
    if (!file.flush())
        return message_to_wide("Can't flush file " + path_utf8);
    // Syncs the temporary file and renames it over the target.
    if (!file.commit())
        return message_to_wide("Can't write file " + path_utf8);
    return {};
}

} // namespace quobit
