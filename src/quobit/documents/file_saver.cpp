#include "quobit/documents/file_saver.h"

#include "quobit/documents/in_place_file.h"
#include "quobit/documents/path_text.h"
#include "quobit/documents/replacing_file.h"
#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"

#include <QString>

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

// Writes the bytes into the file that `target` checked itself; the error
// text, or empty. With `refusal`, the file was to be written in place only
// because no file could be made beside it: a missing file is then told with
// that reason.
std::string write_in_place(const replacing_file& target, std::string_view bytes, const std::string& path_utf8,
                           platform::file_status& written, const QString& refusal = {})
{
    const auto open_failure = [&](std::error_code failed, const QString& reason) {
        return open_error(path_utf8,
                          !refusal.isEmpty() && failed == std::errc::no_such_file_or_directory ? refusal : reason);
    };
    // Checked here where the temporary file's opening was refused before it
    // checked the path.
    platform::checked_path checked = target.checked_target();
    if (!checked.is_resolved()) {
        if (const std::error_code failed = checked.resolve(target.final_name()))
            return open_failure(failed, QString::fromLocal8Bit(failed.message()));
    }
    // A file that was there when its path was checked, and that opening it
    // now finds gone, was moved away (or removed) meanwhile: that is what
    // the save tells, not why a new file could not be made beside it.
    const bool was_there = checked.exists();
    in_place_file file(std::move(checked));
    const std::error_code failed = file.write(bytes);
    if (!failed) {
        written = file.written();
        return {};
    }
    if (was_there && file.failed_at_open() && failed == std::errc::no_such_file_or_directory)
        return write_error(
                   path_utf8,
                   QString::fromLocal8Bit(make_error_code(platform::file_error::replaced_while_saved).message()))
            + "; the file was left as it was";
    // The file was not touched: no write failed, the copy that a write in
    // place needs first could not be made.
    if (file.failed_at_copy())
        return "Can't keep a copy of the old text of " + path_utf8 + " in " + file.copy_folder().toStdString() + ": "
            + file.error_string().toStdString() + "; the file was left as it was";
    if (file.left_as_it_was())
        return write_error(path_utf8, file.error_string()) + "; the file was left as it was";
    if (!file.failed_at_open())
        return write_error(path_utf8, file.error_string());
    return open_failure(failed, file.error_string());
}

} // namespace

file_saver::file_saver(open_function open) : open_(std::move(open)) {}

std::string file_saver::save(const std::filesystem::path& path, std::string_view bytes)
{
    const std::string path_utf8 = path_to_utf8(path);
    if (path_utf8.empty())
        return open_error(path_utf8, {});
    const QString name = QString::fromUtf8(path_utf8.data(), static_cast<qsizetype>(path_utf8.size()));

    // Writing over the target in place would leave it truncated or partly
    // written when the disk fills up; the temporary file is dropped instead.
    replacing_file file(name);
    std::string error;
    // The file that holds the bytes: the one written in place, or the new
    // one put in the target's place.
    platform::file_status written;
    bool in_place = false;
    if (const std::error_code refused = open_ ? open_(file) : file.open()) {
        const QString reason =
            file.error_string().isEmpty() ? QString::fromLocal8Bit(refused.message()) : file.error_string();
        // The user's file may lie in a folder where no file may be added, only
        // the file itself written: then in place, rather than not at all. Any
        // other failure (a full disk, a path that leads nowhere the system
        // would go) keeps the file as it is.
        if (file.resolve_failed()
            || (refused != std::errc::permission_denied && refused != std::errc::operation_not_permitted))
            return open_error(path_utf8, reason);
        in_place = true;
        error = write_in_place(file, bytes, path_utf8, written, reason);
    } else if (file.in_place()) {
        in_place = true;
        error = write_in_place(file, bytes, path_utf8, written);
    } else if (file.write(bytes)) {
        return write_error(path_utf8, file.error_string());
    } else if (file.flush()) {
        return failure("Can't flush file " + path_utf8, file.error_string());
    } else if (file.commit()) {
        // Told only by the commit: the new file could not be given what the
        // target has, or the folder refused the rename over it (the sticky
        // bit) but lets it be written.
        if (!file.in_place())
            return write_error(path_utf8, file.error_string());
        in_place = true;
        error = write_in_place(file, bytes, path_utf8, written);
    }
    if (!error.empty())
        return error;
    // The file that was written, not whatever the name stands for by now:
    // another program may have put its own file there since.
    const bool known = in_place || file.written(written);
    identity_ =
        known ? platform::file_identity::of(file.final_name(), written) : platform::file_identity{file.final_name()};
    return {};
}

} // namespace quobit
