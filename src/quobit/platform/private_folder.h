#pragma once

#include <QString>

#include <system_error>

namespace quobit::platform {

// The program's own folders (where it keeps copies of old texts, its lock
// files) hold what is the user's alone, and are cleaned by the program: they
// must be real folders of the user's, which no link leads elsewhere and no
// one else may enter. Whoever may write the folder above them (another user's
// data folder, a share) must not lead the program's files, or their removal,
// to a place of their choosing.

// Makes the folder `path` with the rights of its user alone (0700 on POSIX
// systems; the folders above it as the system makes new folders), or narrows
// the rights of one that is there to those. Anything else under that name
// (a link, another user's folder, a file) is refused with
// file_error::not_own_folder and left as it is.
std::error_code make_private_folder(const QString& path);

// Whether `path` is a real folder (not a link) of the user's own; the error
// std::errc::no_such_file_or_directory where nothing is there, and
// file_error::not_own_folder for anything else.
std::error_code check_own_folder(const QString& path);

} // namespace quobit::platform
