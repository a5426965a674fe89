#pragma once

#include <QString>

#include <system_error>

namespace quobit::platform {

// The file that the system opens for `path`, resolved as the system resolves
// it: every symbolic link followed, a relative link target taken from the
// folder the link really lies in (with its own links resolved first), so
// that ".." in a target leads where the system leads, not where the path's
// text would. The result is an absolute path whose folders hold no link and
// whose last part is not one.
//
// A link that another user laid in a shared folder (one that everyone may
// write, with the sticky bit, as the system's temporary folder) is followed
// only when the user or the folder's owner owns it, as the usual rule for
// protected links has it, whatever the machine's own setting: otherwise
// `file_error::link_in_shared_folder`. Someone who may add links there must
// not lead another user's save to a file of their choosing.
//
// A link that leads nowhere (its target is missing) resolves to that target,
// which a save then makes as the system would. Any failure on the way (a
// target whose folder is missing, a folder the user may not search, links
// that go round in a circle) gives the system's reason and leaves `resolved`
// as it was; it is never taken for "no link there".
std::error_code resolve_file_path(const QString& path, QString& resolved);

} // namespace quobit::platform
