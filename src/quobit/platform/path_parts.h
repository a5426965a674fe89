#pragma once

#include <QString>

namespace quobit::platform {

// How a system writes paths: POSIX systems separate folders with '/' only
// (a '\' is a letter of a name there); Windows takes '\' and '/' alike and
// puts a drive ("C:") in front.
enum class path_style { posix, windows, native };

// The folder that `path` names a file in, as a path the system opens: "."
// for a bare name, the root itself for a file in the root ("/", "C:\"), and
// on Windows "C:." for a name relative to the current folder of drive C.
QString folder_of(const QString& path, path_style style = path_style::native);

// The path of `name` in the folder that `path` names a file in, written as
// `path` writes its folder (relative, on a drive, a share or the root).
QString sibling_path(const QString& path, const QString& name, path_style style = path_style::native);

} // namespace quobit::platform
