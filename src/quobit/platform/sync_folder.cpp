#include "quobit/platform/sync_folder.h"

#include <QFile>

#include <cerrno>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quobit::platform {

#if defined(_WIN32)

// The system keeps a folder's names in its journal; there is nothing to sync.
std::error_code sync_folder(const QString&)
{
    return {};
}

std::error_code sync_folder_at(int)
{
    return {};
}

#else

namespace {

// Syncs and closes `handle`, which `open` just gave.
std::error_code sync_opened(int handle)
{
    if (handle < 0)
        return {errno == 0 ? EIO : errno, std::generic_category()};
    errno = 0;
    int reason = ::fsync(handle) == 0 ? 0 : errno;
    ::close(handle);
    if (reason == EINVAL || reason == ENOTSUP || reason == EROFS || reason == EBADF)
        reason = 0;
    return reason == 0 ? std::error_code() : std::error_code(reason, std::generic_category());
}

} // namespace

std::error_code sync_folder(const QString& folder)
{
    errno = 0;
    return sync_opened(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::error_code sync_folder_at(int folder)
{
    // Only an opening that may read the folder can be synced.
    errno = 0;
    return sync_opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

#endif

} // namespace quobit::platform
