/*
 * Gives a document kept as a local file its shown name and its Save As. save_as passes the writing
 * to save_file, which a derived class supplies, and only a successful result reaches on_saved_as,
 * which changes the path and then emits the signals.
 */
#include "quobit/documents/file_document.h"

#include "quobit/documents/path_text.h"

#include <utility>

namespace quobit {

file_document::file_document(std::filesystem::path path, std::wstring name)
    : path_(std::move(path)), name_(std::move(name))
{}

file_document::~file_document() = default;

std::wstring file_document::get_name() const
{
    if (path_.empty())
        return name_;
    const std::filesystem::path file_name = path_.filename();
    if (file_name.empty())
        return path_to_wide(path_);
    return path_to_wide(file_name);
}

document::handle_type file_document::save_as(const std::filesystem::path& new_path, const save_completion& completion)
{
    return save_file(new_path,
                     [this, alive = token_.watch(), new_path, completion](const async::async_result<bool>& result) {
                         // The caller lets the save run on its own, so the document may be
                         // closed before it completes.
                         if (result.value && alive.alive())
                             on_saved_as(new_path);
                         // Runs after the path has changed, so on success a callback that asks a
                         // living document for get_path sees the new one.
                         if (completion)
                             completion(result);
                     });
}

void file_document::on_saved_as(const std::filesystem::path& new_path)
{
    const std::wstring old_name = get_name();
    const std::filesystem::path old_path = std::exchange(path_, new_path);
    moved(old_path, path_);
    const std::wstring new_name = get_name();
    if (new_name != old_name)
        name_changed(new_name);
}

} // namespace quobit
