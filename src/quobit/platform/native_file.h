#pragma once

#include "quobit/platform/file_status.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace quobit::platform {

// An open file as the system has it, without a buffer of its own: every call
// reaches the system at once and a failure gives the system's reason (never a
// toolkit's "Unknown error"). Closed by the destructor.
class native_file {
public:
    native_file() = default;
    ~native_file();
    native_file(const native_file&) = delete;
    native_file& operator=(const native_file&) = delete;

    // The status of the file `path` names (links followed).
    static std::error_code status_of(const QString& path, file_status& status);

    // Makes the file `path` for writing; fails if the name is taken. `mode`
    // is the rights a new file asks for, which the system's mask for new
    // files may narrow.
    std::error_code create_new(const QString& path, std::uint32_t mode);
    // Opens the existing file `path` to be written over, for reading too
    // where the user may read it. Never makes a file nor shortens one.
    std::error_code open_existing(const QString& path);

    bool is_open() const { return handle_ >= 0; }
    // Whether `open_existing` could open the file for reading too.
    bool is_readable() const { return readable_; }

    std::error_code status(file_status& status) const;
    // Gives the file an owner and group. Refused (not permitted) where the
    // user may not: another user's file, a group the user is not in.
    std::error_code set_owner(std::uint32_t owner, std::uint32_t group);
    // Sets every mode bit; the system may silently drop the set-group-id bit
    // (a group the user is not in), which `status` then shows.
    std::error_code set_mode(std::uint32_t mode);

    // Makes the file at least `size` bytes long with room on the disk for all
    // of them, so that writing them later cannot fail for want of room; the
    // bytes already there stay. May lengthen the file even when it fails.
    std::error_code reserve(std::uint64_t size);
    // The file's first `size` bytes (fewer at its end).
    std::error_code read_start(std::uint64_t size, std::string& bytes);
    // Writes all of `bytes` from `offset` on.
    std::error_code write_at(std::uint64_t offset, std::string_view bytes);
    std::error_code truncate(std::uint64_t size);
    // Puts the written bytes on the disk.
    std::error_code sync();
    // Closes the file; a failure says the last bytes may not have reached
    // the disk.
    std::error_code close();

private:
    int handle_ = -1;
    bool readable_ = false;
};

} // namespace quobit::platform
