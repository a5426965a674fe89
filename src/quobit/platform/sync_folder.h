#pragma once

#include <QString>

#include <system_error>

namespace quobit::platform {

// Puts the folder's list of names on the disk: a file renamed into it, or
// made in it, keeps its name after a power loss that comes soon after. A
// file system that has nothing to put there (or keeps its names safe by
// itself) is no failure.
std::error_code sync_folder(const QString& folder);
// The same for the folder open as `folder` (a POSIX descriptor, which may
// be one only to look names up in).
std::error_code sync_folder_at(int folder);

} // namespace quobit::platform
