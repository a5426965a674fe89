#pragma once

#include "quobit/platform/file_status.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <system_error>

namespace quobit::platform {

// A path resolved once, as the system resolves it, with the folder it ends in
// held open: what is opened, made, renamed or removed afterwards is looked up
// in that very folder, never again through the path's text. Someone who may
// change a folder on the way (swap it for a link, or for another folder)
// after the check can then lead the user's open or save nowhere the check did
// not allow.
//
// The path is walked one part at a time from the root, each folder opened
// without following a link and compared with what was looked up for it; a
// link is followed as the system follows it (a relative target taken from the
// folder the link really lies in), but a link that another user laid in a
// shared folder (one that everyone may write, with the sticky bit, as the
// system's temporary folder) only when the user or the folder's owner owns
// it, as the usual rule for protected links has it, whatever the machine's
// own setting: otherwise `file_error::link_in_shared_folder`. A part that
// changes while it is walked is `file_error::changed_while_checked`.
//
// A path whose last part is missing resolves to that name in its folder (the
// file a save makes); any other failure on the way (a missing folder, one the
// user may not search, links that go round in a circle) gives the system's
// reason.
//
// Copies share the held folder. On Windows the folders on the way are held
// open without leave to rename or remove them, which keeps them in place.
class checked_path {
public:
    checked_path();
    ~checked_path();
    checked_path(const checked_path&);
    checked_path& operator=(const checked_path&);
    checked_path(checked_path&&) noexcept;
    checked_path& operator=(checked_path&&) noexcept;

    // Resolves `path` and holds its folder, letting go of what was held
    // before; a failure leaves everything as it was.
    std::error_code resolve(const QString& path);
    bool is_resolved() const;

    // The path as the system resolves it: absolute, no link in its folders,
    // and its last part not a link.
    const QString& path() const { return path_; }
    // The last part's name in the held folder; empty for the root.
    const QString& name() const { return name_; }
    // Whether the last part was there when it was looked up, and its status
    // then (never a link: that was followed).
    bool exists() const { return exists_; }
    const file_status& status() const { return status_; }

    // Whether the path that was resolved still leads to this name in the
    // held folder: `file_error::changed_while_checked` where a folder on its
    // way was replaced since (the held one now lies elsewhere), or the
    // failure that resolving it now gives. Asked before the step that makes
    // a save's text the path's (a rename over it, the first write into it),
    // so that a save the path no longer leads to is refused, not told as
    // done.
    std::error_code still_leads_here() const;
    // Whether the path still leads here and the name in the held folder
    // still stands for `file` (its device and number), a file opened
    // through it: `file_error::replaced_while_saved` where the file was moved
    // away or another one put under its name since. Asked before a save
    // writes into the file it opened, and again before it is told as done.
    std::error_code still_names(const file_status& file) const;

    // Another name in the same held folder (a temporary file beside this
    // one), looked up there now: it exists when the name is taken, a link
    // told as a link.
    checked_path beside(const QString& name) const;

    // The status of what the name stands for in the held folder now (a link
    // told as a link).
    std::error_code entry_status(file_status& status) const;
    // Whether the user may write what the name stands for (the system's
    // rights check, as for any other program).
    bool is_writable() const;
    // The names in the held folder.
    std::error_code folder_names(QStringList& names) const;
    // Puts this name's file in the place of `target`'s, which must lie in the
    // same folder, in one step: a reader or a crash finds the one file or the
    // other under the name, never neither. On Windows an existing target
    // keeps what a rename would drop (see the definition); where it can't,
    // the error is std::errc::operation_not_permitted and both keep their
    // names.
    std::error_code rename_over(const checked_path& target) const;
    // Removes the name from the held folder.
    std::error_code remove() const;
    // Puts the held folder's names on the disk.
    std::error_code sync_folder() const;

    // The held folder as the system's handle, for opening a name in it
    // (POSIX: a descriptor; -1 before a resolve).
    int folder_handle() const;

    // What holds the folder open: the platform's own.
    struct held_folder;

private:
    std::shared_ptr<const held_folder> folder_;
    // The path as it was asked for, and as resolved.
    QString asked_;
    QString path_;
    QString name_;
    bool exists_ = false;
    file_status status_;
};

} // namespace quobit::platform
