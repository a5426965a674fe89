#pragma once

#include "quobit/platform/file_attribute.h"
#include "quobit/platform/file_status.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quobit::platform {

class checked_path;

// How long a save or a read waits for a file's lock that another save holds
// before it gives up, saying so: a save holds it for a moment, and one held
// longer is someone else's.
inline constexpr std::chrono::milliseconds lock_wait{3000};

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
    // The status of the name `name` in the open folder `folder` (a POSIX
    // descriptor), a link told as a link; the folder's own for an empty name.
    static std::error_code entry_status_at(int folder, const QByteArray& name, file_status& status);

    // Makes the file `path` for writing; fails if the name is taken. `mode`
    // is the rights a new file asks for, which the system's mask for new
    // files may narrow.
    std::error_code create_new(const QString& path, std::uint32_t mode);
    // The same for the name `file` in its checked folder; never through a
    // link.
    std::error_code create_new(const checked_path& file, std::uint32_t mode);

    // The openings below take the file that `file`'s check found, in its
    // checked folder, and nothing else: anything but a regular file is
    // refused (`file_error`) unopened, without waiting for it (a pipe that
    // nothing writes, a device); a link in its place is never followed; and
    // a file other than the one the check found there (replaced since) is
    // `file_error::changed_while_checked`. None makes a file or shortens one.

    // Opens the file to be written over, for reading too where the user may
    // read it.
    std::error_code open_existing(const checked_path& file);
    // Opens the file only to hold a lock on it (`try_lock`), for reading or,
    // where the user may not read it, writing; the file may be renamed or
    // removed while it is open.
    std::error_code open_for_lock(const checked_path& file);
    // Opens the file to read it (`read`).
    std::error_code open_to_read(const checked_path& file);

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
    // Reads on from where the last read ended, at most `size` bytes; `got` is
    // 0 at the file's end.
    std::error_code read(void* buffer, std::size_t size, std::size_t& got);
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
    // file (flock(1), fcntl's and lockf's), only a writer's keeps it out: one
    // who holds the file to read it (a shared lock, by anyone who may read
    // the file) takes nothing from a save. Any other failure is the system's
    // reason: a file system without such locks, say.
    std::error_code try_lock_to_write();
    // Keeps out the writer's lock only; the file must be open for reading.
    // On POSIX systems busy only while a save of this program's writes the
    // file: where another program's writer's lock of the whole file is in
    // the way (held for as long as that program has the file open), it
    // succeeds without a lock, and the file is read as other programs read
    // it. Windows can't tell the two apart, and its locks keep reads out.
    std::error_code try_lock_to_read();

    // Closes the file; a failure says the last bytes may not have reached
    // the disk.
    std::error_code close();

private:
    // Opens the checked regular file `file` with `access` (POSIX systems),
    // write-only where the user may not and `or_write_only` allows it.
    std::error_code open_regular(const checked_path& file, int access, bool or_write_only);

    int handle_ = -1;
    bool readable_ = false;
};

} // namespace quobit::platform
