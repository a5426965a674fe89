#include "quobit/platform/private_folder.h"

#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"
#include "utf/qt_conversion.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quobit::platform {

#if defined(_WIN32)

// The user's profile folders are the user's alone already; a new folder
// takes their rights. Only a link (or junction) is to be told apart.
std::error_code make_private_folder(const QString& path)
{
    const QFileInfo found(path);
    if (!found.exists() && !found.isSymLink()) {
        // The system's own reason (a full or read-only disk) is the one told.
        std::error_code failed;
        std::filesystem::create_directories(utf::to_path(path), failed);
        if (failed)
            return failed;
    }
    return check_own_folder(path);
}

std::error_code check_own_folder(const QString& path)
{
    const QFileInfo found(path);
    if (!found.exists() && !found.isSymLink())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (found.isSymLink() || found.isJunction() || !found.isDir())
        return file_error::not_own_folder;
    return {};
}

#else

std::error_code make_private_folder(const QString& path)
{
    // The folders above are the user's business, made as the system makes
    // folders; a failure there (a full or read-only disk) is told with the
    // system's reason, which the folder's own would hide.
    const QByteArray name = QFile::encodeName(path);
    std::error_code failed;
    std::filesystem::create_directories(utf::to_path(QFileInfo(path).path()), failed);
    if (failed)
        return failed;
    errno = 0;
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return last_system_error();
    // The checks and the change of rights are made on what stands under the
    // name, never through a link.
    errno = 0;
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ELOOP || errno == ENOTDIR ? std::error_code(file_error::not_own_folder) : last_system_error();
    struct stat st {};
    errno = 0;
    if (::fstat(folder, &st) != 0)
        failed = last_system_error();
    else if (st.st_uid != ::geteuid())
        failed = file_error::not_own_folder;
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(folder, 0700) != 0)
        failed = last_system_error();
    ::close(folder);
    return failed;
}

std::error_code check_own_folder(const QString& path)
{
    file_status found;
    if (const std::error_code failed = native_file::entry_status_of(path, found))
        return failed;
    if (!found.is_directory() || found.owner != static_cast<std::uint32_t>(::geteuid()))
        return file_error::not_own_folder;
    return {};
}

#endif

} // namespace quobit::platform
