/*
 * Resolves a path through a temporary `checked_path` and keeps only its text.
 */
#include "quobit/platform/resolve_file_path.h"

#include "quobit/platform/checked_path.h"

namespace quobit::platform {

std::error_code resolve_file_path(const QString& path, QString& resolved)
{
    checked_path checked;
    if (const std::error_code failed = checked.resolve(path))
        return failed;
    // Set only past the early return, so failures never touch it.
    resolved = checked.path();
    return {};
}

} // namespace quobit::platform
