#include "quobit/platform/replace_file.h"

#include "quobit/platform/file_error.h"

#include <QFile>

#include <cerrno>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdio>
#endif

namespace quobit::platform {

#if defined(_WIN32)

namespace {

const wchar_t* wide(const QString& path)
{
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

std::error_code last_windows_error()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

} // namespace

std::error_code replace_file(const QString& from, const QString& to)
{
    // The old file goes under this name for a moment: without one, the
    // system may fail half-way with the old file under a name of its own
    // choosing, or none.
    const QString old_name = from + QStringLiteral(".old");
    if (ReplaceFileW(wide(to), wide(from), wide(old_name), 0, nullptr, nullptr)) {
        DeleteFileW(wide(old_name));
        return {};
    }
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        // Nothing to replace: a new file.
        if (MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        return last_windows_error();
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        // The old file is under the other name: it goes back.
        if (!MoveFileExW(wide(old_name), wide(to), MOVEFILE_WRITE_THROUGH))
            return last_windows_error();
        return std::make_error_code(std::errc::operation_not_permitted);
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        // What the old file has could not all be given to the new one.
        return std::make_error_code(std::errc::operation_not_permitted);
    default:
        return last_windows_error();
    }
}

#else

std::error_code replace_file(const QString& from, const QString& to)
{
    errno = 0;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return last_system_error();
    return {};
}

#endif

} // namespace quobit::platform
