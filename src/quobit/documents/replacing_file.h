#pragma once

#include "quobit/platform/checked_path.h"
#include "quobit/platform/file_attribute.h"
#include "quobit/platform/native_file.h"

#include <QString>

#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

namespace quobit {

// Writes a file so that it is replaced whole or not at all: the bytes go to a
// temporary file beside the target, which is renamed over the target only once
// everything is written and on the disk; then the folder's names are put on
// the disk too, so that a power loss soon after brings back neither the old
// file nor a missing name (where the user may read the folder: one that may
// only be written, a drop folder, can't be synced by the user, and its file
// is replaced all the same). A failed write, a full disk or a crash leaves
// the old file as it was.
//
// The temporary file has a short name of its own (".~pk", a few letters that
// stand for the target's name, a few random ones and ".tmp"), never the
// target's name with something added: a file system takes names up to a limit
// (255 bytes, or 255 UTF-16 units), and a target whose name is near it must be
// saveable like any other. A save holds a lock on its temporary file until
// it is renamed (the system lets it go with the process, however that ends):
// a temporary file of the same target that no one holds (the user's own, or
// one given to the target's owner) is what an interrupted save left behind,
// and the next save removes it; one that another program's save is writing
// at the same time is never touched.
//
// The target is the file the system opens for the path: links are followed as
// the system follows them (`platform::checked_path`, which refuses a link
// that another user laid in a shared folder), so the file a link names is
// replaced and the link stays; a link to a missing file makes that file. The
// path is resolved once: the temporary file is made, renamed and removed in
// the folder found then, and where the path leads elsewhere by the rename (a
// folder on its way swapped), the save is refused. Only a regular file is
// replaced: a pipe, a device or a socket is refused. The new file gets the
// owner, group, extended attributes (the access list among them) and every
// mode bit of the file it replaces, the mode last, after the last write,
// which would otherwise clear the set-id bits; a new file gets the usual
// ones for a new file. A target the user may not write is refused, even
// where the folder would let it be replaced.
//
// Some files can't be replaced without changing what the user did not ask to
// change: a file with other names (hard links), which would keep the old
// text; a file whose owner, group, attributes or mode bits a new file of the
// user's can't be given (another user's file, a group the user is not in, an
// access list or attribute the user may not set); a file that its folder
// lets the user write but not replace (a folder with the sticky bit). Such a
// file must be written into itself: `open` says so by `in_place` (no
// temporary file is made), and so does a `commit` that finds it out only
// then. What the user is not even shown of a file (on Linux, attributes of
// the "trusted" space, which only the system's administrator lists) is no
// reason: the user could neither see it go nor give it again, and the new
// file lacks it as any editor's would. On Windows, the system's own replace
// keeps what a new file can't otherwise be given
// (`platform::checked_path::rename_over`).
//
// Each failing step gives the system's reason, and `error_string` its words.
class replacing_file {
public:
    explicit replacing_file(const QString& target);
    // Drops the temporary file unless it was committed.
    ~replacing_file();
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;

    // Makes the temporary file, or finds that the target must be written into
    // itself (`in_place`, no error). Refusals for want of rights come back as
    // std::errc::permission_denied or std::errc::operation_not_permitted where
    // the system says so; a path that can't be resolved (`resolve_failed`),
    // and a target that is not a regular file, never do.
    std::error_code open();

    // Writes all `bytes` to the temporary file.
    std::error_code write(std::string_view bytes);
    // Nothing is held back: every write has reached the system already.
    std::error_code flush() { return {}; }

    // Gives the temporary file the target's owner, group, attributes and
    // mode, puts it on the disk, closes it, renames it over the target and
    // puts the folder's names on the disk where the user may. A failure
    // after the rename (a folder that can't be synced for an I/O error) is
    // told with the file replaced.
    std::error_code commit();

    // The target must be written into itself (see above): found by `open`, or
    // by a `commit` that could not give the new file what the target has or
    // whose rename the folder refused over an existing file.
    bool in_place() const { return in_place_; }
    // Whether `open` failed to find the file the path leads to: no file may
    // be written for the path then.
    bool resolve_failed() const { return resolve_failed_; }

    // The system's words for the last failure; empty before one.
    const QString& error_string() const { return error_string_; }

    // The file that is replaced: the target, or the file its link names.
    const QString& final_name() const { return final_name_; }
    // That file as `open` checked it, in the folder it checked; not resolved
    // before `open`.
    const platform::checked_path& checked_target() const { return target_path_; }
    // The temporary file's name once it is open.
    const QString& temporary_name() const { return temporary_name_; }
    // The file that a commit put in the target's place, as it was written;
    // false before a commit got that far, or where the system did not tell.
    bool written(platform::file_status& status) const
    {
        status = written_status_;
        return written_status_known_;
    }

private:
    std::error_code fail(std::error_code reason);
    // Gives the temporary file what the target has; false where the system
    // won't (the file is then to be written in place).
    bool take_status_of_target();
    bool take_attributes_of_target();
    // Removes the temporary files that interrupted saves of the target left.
    void remove_left_temporaries() const;
    // Takes the lock of the temporary file just made as `name`; false when
    // the name no longer leads to it (another save removed it as a leftover).
    bool hold_temporary(const QString& name);
    void drop_temporary();

    QString final_name_;
    platform::checked_path target_path_;
    QString temporary_name_;
    platform::checked_path temporary_path_;
    platform::native_file temporary_;
    // Holds the temporary file's lock from its making to its rename, also
    // after `temporary_` is closed.
    platform::native_file temporary_lock_;
    platform::file_status target_;
    std::vector<platform::file_attribute> target_attributes_;
    bool target_exists_ = false;
    std::uint64_t written_ = 0;
    platform::file_status written_status_;
    bool written_status_known_ = false;
    QString error_string_;
    bool committed_ = false;
    bool in_place_ = false;
    bool resolve_failed_ = false;
};

} // namespace quobit
