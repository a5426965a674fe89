#pragma once

#if defined(_WIN32)

#include <filesystem>
#include <system_error>

namespace quobit::platform {

// What the system on Windows leads a path on from, as it does from a link:
// a symbolic link and a junction (a folder's link to another folder), whose
// text names where they lead. A volume mounted in a folder is entered as
// the folder itself: its files have no other path the user knows, and the
// path keeps the folder's name as the system's own paths do. A file or
// folder with another kind of reparse point (a cloud file's placeholder, a
// file the system keeps deduplicated) is no link: it is the file itself,
// opened as the system opens it.

// Whether `path` names such a link (`is_link`), and then where it leads:
// `target` as its text has it, relative to the link's folder where it is a
// relative symbolic link. A missing name, or one that can't be looked at,
// gives the system's reason.
std::error_code read_windows_link(const std::filesystem::path& path, bool& is_link, std::filesystem::path& target);

// Whether the open `handle` (the system's handle, opened as the name itself)
// is such a link.
std::error_code is_windows_link(void* handle, bool& is_link);

// For an opening of a regular file made as the name itself, without
// following it (`handle`, with the system's `access` and `share` rights):
// a link found there now (put in the file's place since the path was
// resolved, which followed every link) is file_error::changed_while_checked;
// a file with another reparse point is opened again as the system opens
// it (which lets a cloud provider bring its text in), and `handle` becomes
// that opening, the first one closed. Any other file keeps its opening.
std::error_code reopen_as_the_system_does(void*& handle, const std::filesystem::path& path, unsigned long access,
                                          unsigned long share);

} // namespace quobit::platform

#endif
