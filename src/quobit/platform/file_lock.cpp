#include "quobit/platform/file_lock.h"

#include "quobit/platform/file_error.h"

#include <cerrno>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quobit::platform {

file_lock::~file_lock()
{
    release();
}

file_lock::file_lock(file_lock&& other) noexcept : handle_(std::exchange(other.handle_, none)) {}

file_lock& file_lock::operator=(file_lock&& other) noexcept
{
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, none);
    }
    return *this;
}

bool file_lock::is_held() const
{
    return handle_ != none;
}

#if defined(_WIN32)

// A lock of the file's first byte: byte-range locks belong to the handle that
// took them, so a second handle of the same process is kept out as well.

std::error_code file_lock::try_lock(const QString& path)
{
    release();
    // The link itself, not where it leads, should one be laid in its place.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::error_code(static_cast<int>(GetLastError()), std::system_category());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(file);
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD reason = GetLastError();
        CloseHandle(file);
        if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING)
            return std::make_error_code(std::errc::device_or_resource_busy);
        return std::error_code(static_cast<int>(reason), std::system_category());
    }
    handle_ = file;
    return {};
}

void file_lock::release()
{
    if (handle_ == none)
        return;
    HANDLE file = std::exchange(handle_, none);
    OVERLAPPED at{};
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
}

#else

// flock(2), not fcntl(2) locks: those belong to the process, so a second
// object of the same process would be let in, and closing any descriptor of
// the file would let them all go.

std::error_code file_lock::try_lock(const QString& path)
{
    release();
    const QByteArray name = path.toUtf8();
    // Never through a link, which would make or lock a file where whoever
    // laid it chose, and never waiting on a pipe laid in its place.
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    errno = 0;
    int file = ::open(name.constData(), O_RDWR | O_CREAT | flags, 0600);
    // A lock file that is there but read-only locks as well.
    if (file < 0 && errno == EACCES)
        file = ::open(name.constData(), O_RDONLY | flags);
    if (file < 0)
        return last_system_error();
    struct stat opened {};
    errno = 0;
    if (::fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const std::error_code failed = errno != 0 ? last_system_error() : std::error_code(file_error::not_regular);
        ::close(file);
        return failed;
    }
    int locked = 0;
    do
        locked = ::flock(file, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const std::error_code failed =
            errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy) : last_system_error();
        ::close(file);
        return failed;
    }
    handle_ = file;
    return {};
}

void file_lock::release()
{
    if (handle_ == none)
        return;
    // Closing the only descriptor of the open file lets its lock go.
    ::close(std::exchange(handle_, none));
}

#endif

} // namespace quobit::platform
