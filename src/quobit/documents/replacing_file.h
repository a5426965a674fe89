#pragma once

#include <QFile>
#include <QString>

#include <string_view>
#include <system_error>

namespace quobit {

// Writes a file so that it is replaced whole or not at all: the bytes go to a
// temporary file beside the target, which is renamed over the target only once
// everything is written and on the disk. A failed write, a full disk or a
// crash leaves the old file as it was.
//
// The temporary file has a short name of its own (".~pk" and a few random
// letters and digits), never the target's name with something added: a file
// system takes names up to a limit (255 bytes, or 255 UTF-16 units), and a
// target whose name is near it must be saveable like any other.
//
// A symbolic link is followed, so the file it names is replaced and the link
// stays. The new file keeps the permissions of the file it replaces; a new
// file gets the usual ones for a new file. A target the user may not write is
// refused, even where the folder would let it be replaced.
//
// Each failing step gives the system's reason, and `error_string` its words.
class replacing_file {
public:
    explicit replacing_file(const QString& target);
    // Drops the temporary file unless it was committed.
    ~replacing_file();
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;

    // Makes the temporary file. Refusals for want of rights come back as
    // std::errc::permission_denied or std::errc::operation_not_permitted where
    // the system says so; a failure without a reason of the system's is an
    // I/O error.
    std::error_code open();

    // Writes all `bytes`; the device may keep some of them for a while.
    std::error_code write(std::string_view bytes);
    // Hands every byte written to the system, which may refuse them then (a
    // full disk).
    std::error_code flush();

    // Flushes, puts the written bytes on the disk, closes the temporary file and
    // renames it over the target.
    std::error_code commit();

    // The system's words for the last failure; empty before one.
    const QString& error_string() const { return error_string_; }

    // The file that is replaced: the target, or the file its link names.
    const QString& final_name() const { return final_name_; }
    // The temporary file's name once it is open.
    QString temporary_name() const { return temporary_.fileName(); }

private:
    std::error_code fail(std::error_code reason, const QString& words);
    std::error_code fail_with_errno(int reason, const QString& words);

    QString final_name_;
    QFile temporary_;
    QString error_string_;
    bool committed_ = false;
};

} // namespace quobit
