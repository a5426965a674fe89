#pragma once

#include <QString>

#include <string_view>
#include <system_error>
#include <utility>

namespace quobit {

// Writes new bytes into an existing file itself, for a file that must not be
// replaced by a new one (`replacing_file::in_place`): it keeps its owner,
// group, mode bits, other names and place in a shared folder, because it
// stays the same file.
//
// A failure the system reports never leaves less than the old text:
// - room for the new text is reserved first (the file lengthened to the new
//   size, with room on the disk for every byte), so a full disk, a quota or a
//   size limit fails before any old byte is overwritten, and the file is
//   shortened back to its old size;
// - the old text is kept in memory until the write is done, and a write that
//   fails after all (an I/O error) puts it back.
// A crash or power loss while the bytes are being written can't be undone
// that way: the file may then hold the start of the new text over the rest
// of the old, at least as long as the longer of the two.
class in_place_file {
public:
    explicit in_place_file(QString name) : name_(std::move(name)) {}

    // Writes `bytes` as the file's whole content and puts them on the disk.
    std::error_code write(std::string_view bytes);

    // Whether the last failure was at opening the file (nothing was written).
    bool failed_at_open() const { return failed_at_open_; }
    // The system's words for the last failure; empty before one.
    const QString& error_string() const { return error_string_; }

private:
    std::error_code fail(std::error_code reason);

    QString name_;
    QString error_string_;
    bool failed_at_open_ = false;
};

} // namespace quobit
