#pragma once

#include "quobit/platform/checked_path.h"
#include "quobit/platform/file_status.h"

#include <QString>

#include <string_view>
#include <system_error>
#include <utility>

namespace quobit {

// Writes new bytes into an existing file itself, for a file that must not be
// replaced by a new one (`replacing_file::in_place`): it keeps its owner,
// group, mode bits, attributes, other names and place in a shared folder,
// because it stays the same file. Only a regular file is written, never
// through a link, and only the very file that the save checked and opened,
// while the path still names it: just before the first write, and again
// before the save is done, the name in the checked folder must stand for the
// opened file. A file moved away or put in its place since (another
// program's save through a new file) is refused with the reason: nothing
// written where that is found before the first write, the old text put back
// where it is found after; either way its text is in no file under the path,
// and the save is not done.
//
// Neither a failure nor a crash leaves less than a whole text:
// - a copy of the old bytes is kept on the disk (`save_copy_folder`) until the
//   new ones are, so a crash or power loss while the file holds part of each
//   leaves the whole old text in the copy, which the user is told of later;
// - room for the new text is reserved first without changing the file's
//   size, so a full disk, a quota or a size limit fails before any old byte
//   is overwritten, and a crash then leaves the file as it was;
// - the old text is kept in memory until the write is done, and a write that
//   fails after all (an I/O error) puts it back;
// - a file that may be written but not read, where the room can't be
//   reserved either (a file system without the means), is not written.
// The set-id bits that the system clears when the file is written are given
// back afterwards, where the user may. A save holds the file's writer's lock
// (`native_file::try_lock_to_write`) while it writes, and one that finds it
// held waits its turn: two programs saving the file side by side write one
// whole text after the other, and a reader who takes the reader's lock reads
// one whole text. Another program's shared lock of the file does not hold a
// save up; its exclusive lock, held longer than a save waits, fails it.
// Where the copy can't be kept (a full or read-only data folder), nothing is
// written.
class in_place_file {
public:
    explicit in_place_file(platform::checked_path file) : file_(std::move(file)), name_(file_.path()) {}

    // Writes `bytes` as the file's whole content and puts them on the disk.
    std::error_code write(std::string_view bytes);

    // Whether the last failure was at opening the file (nothing was written).
    bool failed_at_open() const { return failed_at_open_; }
    // Whether the last failure left the file as it was without a write
    // failing: another program holds its lock, or the write would have had
    // no way back.
    bool left_as_it_was() const { return left_as_it_was_; }
    // Whether the last failure was at keeping the copy of the old text, in
    // `copy_folder` (nothing was written).
    bool failed_at_copy() const { return failed_at_copy_; }
    const QString& copy_folder() const { return copy_folder_; }
    // The system's words for the last failure; empty before one.
    const QString& error_string() const { return error_string_; }
    // The file the last successful write wrote, as it was opened.
    const platform::file_status& written() const { return written_; }

private:
    std::error_code fail(std::error_code reason, const QString& kept_copy = {});

    platform::checked_path file_;
    QString name_;
    QString error_string_;
    QString copy_folder_;
    platform::file_status written_;
    bool failed_at_open_ = false;
    bool failed_at_copy_ = false;
    bool left_as_it_was_ = false;
};

} // namespace quobit
