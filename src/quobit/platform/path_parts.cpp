#include "quobit/platform/path_parts.h"

#include <algorithm>

namespace quobit::platform {

namespace {

bool is_windows(path_style style)
{
#if defined(_WIN32)
    return style != path_style::posix;
#else
    return style == path_style::windows;
#endif
}

// The length of a drive in front of the path ("C:"), or 0.
qsizetype drive_length(const QString& path)
{
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() ? 2 : 0;
}

// Where the last separator stands, or -1.
qsizetype last_separator(const QString& path, bool windows)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return windows ? std::max(slash, path.lastIndexOf(QLatin1Char('\\'))) : slash;
}

} // namespace

QString folder_of(const QString& path, path_style style)
{
    const bool windows = is_windows(style);
    const qsizetype separator = last_separator(path, windows);
    const qsizetype drive = windows ? drive_length(path) : 0;
    if (separator < 0)
        return drive > 0 ? path.left(drive) + QLatin1Char('.') : QStringLiteral(".");
    // A file in a root keeps the root's separator: without it the folder would
    // be the current one (of the drive).
    if (separator == drive)
        return path.left(separator + 1);
    return path.left(separator);
}

QString sibling_path(const QString& path, const QString& name, path_style style)
{
    const bool windows = is_windows(style);
    const qsizetype cut = std::max(last_separator(path, windows) + 1, windows ? drive_length(path) : qsizetype(0));
    return path.left(cut) + name;
}

} // namespace quobit::platform
