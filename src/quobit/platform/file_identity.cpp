#include "quobit/platform/file_identity.h"

#include "quobit/platform/checked_path.h"

#include <QFileInfo>

#include <atomic>

namespace quobit::platform {

namespace {

std::atomic<bool> births_hidden{false};

} // namespace

file_identity file_identity::of(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Resolved and looked up in one walk: the status is that of the file the
    // resolved path names, even where a folder on the way is swapped
    // meanwhile. A path that can't be resolved (a folder that can't be
    // searched, a link that another user laid, which this user never opens)
    // is known by its text only.
    checked_path checked;
    if (checked.resolve(path))
        return {QFileInfo(path).absoluteFilePath()};
    if (!checked.exists())
        return {checked.path()};
    return of(checked.path(), checked.status());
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
