#pragma once

#include "quobit/platform/file_attribute.h"
#include "quobit/platform/file_status.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quobit::platform {

// An open file as the system has it, without a buffer of its own: every call
// reaches the system at once and a failure gives the system's reason (never a
// toolkit's "Unknown error"). Closed by the destructor. No handle is passed on
// to programs that this one starts.
class native_file {
public:
    native_file() = default;
    ~native_file();
    native_file(const native_file&) = delete;
    native_file& operator=(const native_file&) = delete;

    // The status of the file `path` names (links followed).
    static std::error_code status_of(const QString& path, file_status& status);
    // The status of the name `path` itself: a link is told as a link.
    static std::error_code entry_status_of(const QString& path, file_status& status);
    // The extended attributes of the file `path` names, with their values;
    // none where the file system keeps none.
    static std::error_code attributes_of(const QString& path, std::vector<file_attribute>& attributes);

    // Makes the file `path` for writing; fails if the name is taken. `mode`
    // is the rights a new file asks for, which the system's mask for new
    // files may narrow.
    std::error_code create_new(const QString& path, std::uint32_t mode);
    // Opens the existing regular file `path` to be written over, for reading
    // too where the user may read it. Never makes a file nor shortens one,
    // never follows a link in the last part of the path, and refuses
    // anything but a regular file (`file_error`) without waiting for it: a
    // pipe that nothing reads, a device.
    std::error_code open_existing(const QString& path);

    // Opens the existing regular file `path` only to hold a lock on it
    // (`try_lock`): never makes a file, never follows a link in the last part
    // of the path, never waits for a pipe or a device; the file may be
    // renamed or removed while it is open.
    std::error_code open_for_lock(const QString& path);

    bool is_open() const { return handle_ >= 0; }
    // Whether `open_existing` could open the file for reading too.
    bool is_readable() const { return readable_; }

    std::error_code status(file_status& status) const;
    // Gives the file an owner and group. Refused (not permitted) where the
    // user may not: another user's file, a group the user is not in.
    std::error_code set_owner(std::uint32_t owner, std::uint32_t group);
    // Sets every mode bit; the system may silently drop the set-group-id bit
    // (a group the user is not in), which `status` then shows. A write after
    // it may drop the set-id bits too, so it comes after the last write.
    std::error_code set_mode(std::uint32_t mode);
    // Whether two modes give the same rights as this system reports them.
    static bool same_rights(std::uint32_t a, std::uint32_t b);

    // The file's extended attributes, with their values.
    std::error_code attributes(std::vector<file_attribute>& attributes) const;
    std::error_code set_attribute(const file_attribute& attribute);
    std::error_code remove_attribute(const std::string& name);

    // Reserves room on the disk for the first `size` bytes without changing
    // the file's size, so that writing them later cannot fail for want of
    // room, and a crash before they are written leaves the file as it was.
    // std::errc::operation_not_supported where the system can't.
    std::error_code reserve(std::uint64_t size);
    // The file's first `size` bytes (fewer at its end).
    std::error_code read_start(std::uint64_t size, std::string& bytes);
    // Writes all of `bytes` from `offset` on.
    std::error_code write_at(std::uint64_t offset, std::string_view bytes);
    std::error_code truncate(std::uint64_t size);
    // Puts the written bytes on the disk.
    std::error_code sync();
    // Takes an exclusive lock on the file without waiting: the system's own
    // advisory lock, which keeps out whoever asks for it through another
    // opening of the file (not what this object writes), and which goes when
    // the file is closed or its process ends. While someone else holds it:
    // std::errc::device_or_resource_busy.
    std::error_code try_lock();

    // The locks of a file that is written in place, without waiting; each
    // goes when the file is closed or its process ends. While someone holds
    // what keeps this one out: std::errc::device_or_resource_busy.
    //
    // The writer's lock keeps out every other writer, and every reader who
    // takes the reader's lock, of this program or another of the user's: a
    // reader then finds the old text or the new one, never the start of one
    // over the rest of the other. Of other programs' own locks of the whole
    // file (flock(1)), only a writer's keeps it out: one who holds the file
    // to read it (a shared lock) takes nothing from a save. Any other failure
    // is the system's reason: a file system without such locks, say.
    std::error_code try_lock_to_write();
    // Keeps out the writer's lock only; the file must be open for reading.
    std::error_code try_lock_to_read();

    // Closes the file; a failure says the last bytes may not have reached
    // the disk.
    std::error_code close();

private:
    // Opens the existing regular file `path` with `access` (POSIX systems),
    // write-only where the user may not.
    std::error_code open_regular(const QString& path, int access);

    int handle_ = -1;
    bool readable_ = false;
};

} // namespace quobit::platform
