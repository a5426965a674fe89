#include "quobit/platform/file_identity.h"

#include "quobit/platform/native_file.h"
#include "quobit/platform/resolve_file_path.h"

#include <QFileInfo>

namespace quobit::platform {

file_identity file_identity::of(const QString& path)
{
    QString resolved;
    // A path that can't be resolved (a link the rule does not follow, a
    // folder that can't be searched) is still known by its text.
    if (resolve_file_path(path, resolved))
        resolved = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    file_status status;
    if (path.isEmpty() || native_file::status_of(path, status))
        return {resolved};
    return of(resolved, status);
}

file_identity file_identity::of(const QString& resolved_path, const file_status& status)
{
    return {resolved_path,           true, status.device, status.number, status.birth_known, status.birth_seconds,
            status.birth_nanoseconds};
}

bool file_identity::same_file(const file_identity& other) const
{
    if (exists && other.exists && device == other.device && number == other.number) {
        // A number that a deleted file freed, given to a new file.
        if (!birth_known || !other.birth_known
            || (birth_seconds == other.birth_seconds && birth_nanoseconds == other.birth_nanoseconds))
            return true;
    }
    return !resolved_path.isEmpty() && resolved_path == other.resolved_path;
}

} // namespace quobit::platform
