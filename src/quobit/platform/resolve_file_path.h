#pragma once

#include <QString>

#include <system_error>

namespace quobit::platform {

// The file that the system opens for `path`, resolved as the system resolves
// it: every symbolic link followed, a relative link target taken from the
// folder the link really lies in (with its own links resolved first), so
// that ".." in a target leads where the system leads, not where the path's
// text would. The result is an absolute path whose folder holds no link.
//
// A link that leads nowhere (its target is missing) resolves to that
// target, which a save then makes as the system would. A target whose folder
// is missing, or links that go round in a circle, give the system's reason
// and leave `resolved` as it was.
std::error_code resolve_file_path(const QString& path, QString& resolved);

} // namespace quobit::platform
