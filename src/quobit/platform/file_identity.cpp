#include "quobit/platform/file_identity.h"

#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"
#include "quobit/platform/resolve_file_path.h"

#include <QFileInfo>

#include <atomic>

namespace quobit::platform {

namespace {

std::atomic<bool> births_hidden{false};

} // namespace

file_identity file_identity::of(const QString& path)
{
    QString resolved;
    // A path that can't be resolved (a folder that can't be searched) is
    // still known by its text.
    const std::error_code unresolved = resolve_file_path(path, resolved);
    if (unresolved)
        resolved = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    file_status status;
    // The status would be that of the file behind a link that another user
    // laid, which this user never opens.
    if (path.isEmpty() || unresolved == file_error::link_in_shared_folder || native_file::status_of(path, status))
        return {resolved};
    return of(resolved, status);
}

file_identity file_identity::of(const QString& resolved_path, const file_status& status)
{
    if (births_hidden)
        return {resolved_path, true, status.device, status.number};
    return {resolved_path,           true, status.device, status.number, status.birth_known, status.birth_seconds,
            status.birth_nanoseconds};
}

bool file_identity::same_existing_file(const file_identity& other) const
{
    if (!exists || !other.exists || device != other.device || number != other.number)
        return false;
    // A number that a deleted file freed, given to a new file.
    return !birth_known || !other.birth_known
        || (birth_seconds == other.birth_seconds && birth_nanoseconds == other.birth_nanoseconds);
}

bool file_identity::same_file(const file_identity& other) const
{
    return same_existing_file(other) || (!resolved_path.isEmpty() && resolved_path == other.resolved_path);
}

bool file_identity::still_leads_to(const QString& path, const file_identity& now) const
{
    const file_identity led_to = of(path);
    if (!led_to.resolved_path.isEmpty() && led_to.resolved_path == now.resolved_path)
        return true;
    return same_existing_file(led_to) && led_to.same_existing_file(now);
}

void file_identity::hide_births_for_testing(bool hidden)
{
    births_hidden = hidden;
}

} // namespace quobit::platform
