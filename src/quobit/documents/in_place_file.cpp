#include "quobit/documents/in_place_file.h"

#include "quobit/platform/native_file.h"

#include <string>

namespace quobit {

namespace {

// Puts the old text back after a write that failed part-way; what the system
// refuses now can't be helped, and the first failure is the one told.
void put_back(platform::native_file& file, const std::string& old_bytes)
{
    if (file.write_at(0, old_bytes))
        return;
    if (file.truncate(old_bytes.size()))
        return;
    file.sync();
}

} // namespace

std::error_code in_place_file::fail(std::error_code reason)
{
    error_string_ = QString::fromLocal8Bit(reason.message());
    return reason;
}

std::error_code in_place_file::write(std::string_view bytes)
{
    failed_at_open_ = false;
    platform::native_file file;
    if (const std::error_code failed = file.open_existing(name_)) {
        failed_at_open_ = true;
        return fail(failed);
    }
    platform::file_status before;
    if (const std::error_code failed = file.status(before))
        return fail(failed);
    // A file the user may write but not read can't be put back; the room is
    // still reserved before anything is overwritten.
    std::string old_bytes;
    if (file.is_readable()) {
        if (const std::error_code failed = file.read_start(before.size, old_bytes))
            return fail(failed);
    }
    if (const std::error_code failed = file.reserve(bytes.size())) {
        file.truncate(before.size);
        return fail(failed);
    }
    if (const std::error_code failed = file.write_at(0, bytes)) {
        if (file.is_readable())
            put_back(file, old_bytes);
        return fail(failed);
    }
    if (bytes.size() < before.size) {
        if (const std::error_code failed = file.truncate(bytes.size())) {
            if (file.is_readable())
                put_back(file, old_bytes);
            return fail(failed);
        }
    }
    if (const std::error_code failed = file.sync())
        return fail(failed);
    if (const std::error_code failed = file.close())
        return fail(failed);
    return {};
}

} // namespace quobit
