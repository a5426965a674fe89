#pragma once

#include <QString>

#include <system_error>

namespace quobit::platform {

// The file that the system opens for `path`, resolved as the system resolves
// it (`checked_path`): every symbolic link followed, a relative link target
// taken from the folder the link really lies in (with its own links resolved
// first), so that ".." in a target leads where the system leads, not where
// the path's text would; a link that another user laid in a shared folder is
// refused (`file_error::link_in_shared_folder`). The result is an absolute
// path whose folders hold no link and whose last part is not one; a link
// that leads nowhere resolves to its target, which a save then makes.
//
// Only the text: what the path leads to may change as soon as this returns,
// so whatever opens, makes or replaces the file opens it through a
// `checked_path`, never through this text. Any failure on the way gives the
// system's reason and leaves `resolved` as it was; it is never taken for "no
// link there".
std::error_code resolve_file_path(const QString& path, QString& resolved);

} // namespace quobit::platform
