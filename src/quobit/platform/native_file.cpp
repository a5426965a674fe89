#include "quobit/platform/native_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quobit::platform {

namespace {

std::error_code last_error()
{
    const int reason = errno;
    // A failure without a reason of the system's is told as an I/O error.
    return std::error_code(reason == 0 ? EIO : reason, std::generic_category());
}

// The most that one call reads or writes: a 32-bit count on some systems.
constexpr std::size_t max_chunk = std::size_t(1) << 30;

// Lengthens the file to `size` with zeros written out, which take their room
// on the disk as the text will; where the system can't reserve room.
std::error_code extend_with_zeros(native_file& file, std::uint64_t size)
{
    file_status now;
    if (const std::error_code failed = file.status(now))
        return failed;
    if (now.size >= size)
        return {};
    const std::string zeros(static_cast<std::size_t>(std::min<std::uint64_t>(size - now.size, 1 << 16)), '\0');
    for (std::uint64_t at = now.size; at < size;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, zeros.size()));
        if (const std::error_code failed = file.write_at(at, std::string_view(zeros.data(), count)))
            return failed;
        at += count;
    }
    return {};
}

} // namespace

native_file::~native_file()
{
    close();
}

#if defined(_WIN32)

// The C runtime's calls: no owners or groups, no reservation of room (the
// bytes are written out to the new size instead).

namespace {

file_status status_from(const struct _stat64& st)
{
    file_status status;
    status.is_directory = (st.st_mode & _S_IFDIR) != 0;
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
    status.link_count = static_cast<std::uint64_t>(st.st_nlink);
    return status;
}

} // namespace

std::error_code native_file::status_of(const QString& path, file_status& status)
{
    struct _stat64 st {};
    errno = 0;
    if (_wstat64(reinterpret_cast<const wchar_t*>(path.utf16()), &st) != 0)
        return last_error();
    status = status_from(st);
    return {};
}

std::error_code native_file::create_new(const QString& path, std::uint32_t mode)
{
    close();
    errno = 0;
    const int rights = (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    if (_wsopen_s(&handle_, reinterpret_cast<const wchar_t*>(path.utf16()), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                  _SH_DENYNO, rights)
        != 0) {
        handle_ = -1;
        return last_error();
    }
    return {};
}

std::error_code native_file::open_existing(const QString& path)
{
    close();
    const auto* name = reinterpret_cast<const wchar_t*>(path.utf16());
    errno = 0;
    readable_ = _wsopen_s(&handle_, name, _O_RDWR | _O_BINARY, _SH_DENYNO, 0) == 0;
    if (!readable_ && _wsopen_s(&handle_, name, _O_WRONLY | _O_BINARY, _SH_DENYNO, 0) != 0) {
        handle_ = -1;
        return last_error();
    }
    return {};
}

std::error_code native_file::status(file_status& status) const
{
    struct _stat64 st {};
    errno = 0;
    if (_fstat64(handle_, &st) != 0)
        return last_error();
    status = status_from(st);
    return {};
}

std::error_code native_file::set_owner(std::uint32_t, std::uint32_t)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code native_file::set_mode(std::uint32_t mode)
{
    // The C runtime can't change an open file's rights; the ones it already
    // has are all it can keep.
    file_status now;
    if (const std::error_code failed = status(now))
        return failed;
    return now.mode == (mode & 0777) ? std::error_code() : std::make_error_code(std::errc::operation_not_supported);
}

std::error_code native_file::reserve(std::uint64_t size)
{
    return extend_with_zeros(*this, size);
}

std::error_code native_file::read_start(std::uint64_t size, std::string& bytes)
{
    bytes.assign(static_cast<std::size_t>(size), '\0');
    errno = 0;
    if (_lseeki64(handle_, 0, SEEK_SET) < 0)
        return last_error();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto count = static_cast<unsigned>(std::min(bytes.size() - done, max_chunk));
        const int got = _read(handle_, bytes.data() + done, count);
        if (got < 0)
            return last_error();
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return {};
}

std::error_code native_file::write_at(std::uint64_t offset, std::string_view bytes)
{
    errno = 0;
    if (_lseeki64(handle_, static_cast<__int64>(offset), SEEK_SET) < 0)
        return last_error();
    while (!bytes.empty()) {
        const auto count = static_cast<unsigned>(std::min(bytes.size(), max_chunk));
        const int written = _write(handle_, bytes.data(), count);
        if (written <= 0)
            return last_error();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code native_file::truncate(std::uint64_t size)
{
    const errno_t failed = _chsize_s(handle_, static_cast<__int64>(size));
    return failed == 0 ? std::error_code() : std::error_code(failed, std::generic_category());
}

std::error_code native_file::sync()
{
    errno = 0;
    return _commit(handle_) == 0 ? std::error_code() : last_error();
}

std::error_code native_file::close()
{
    if (handle_ < 0)
        return {};
    errno = 0;
    const int result = _close(handle_);
    handle_ = -1;
    readable_ = false;
    return result == 0 ? std::error_code() : last_error();
}

#else

namespace {

file_status status_from(const struct stat& st)
{
    file_status status;
    status.is_directory = S_ISDIR(st.st_mode);
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.owner = static_cast<std::uint32_t>(st.st_uid);
    status.group = static_cast<std::uint32_t>(st.st_gid);
    status.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    status.link_count = static_cast<std::uint64_t>(st.st_nlink);
    return status;
}

} // namespace

std::error_code native_file::status_of(const QString& path, file_status& status)
{
    struct stat st {};
    errno = 0;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return last_error();
    status = status_from(st);
    return {};
}

std::error_code native_file::create_new(const QString& path, std::uint32_t mode)
{
    close();
    errno = 0;
    handle_ =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    return handle_ < 0 ? last_error() : std::error_code();
}

std::error_code native_file::open_existing(const QString& path)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    errno = 0;
    handle_ = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    readable_ = handle_ >= 0;
    if (handle_ < 0 && (errno == EACCES || errno == EPERM)) {
        // A file the user may write but not read.
        errno = 0;
        handle_ = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    }
    return handle_ < 0 ? last_error() : std::error_code();
}

std::error_code native_file::status(file_status& status) const
{
    struct stat st {};
    errno = 0;
    if (::fstat(handle_, &st) != 0)
        return last_error();
    status = status_from(st);
    return {};
}

std::error_code native_file::set_owner(std::uint32_t owner, std::uint32_t group)
{
    errno = 0;
    if (::fchown(handle_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0)
        return last_error();
    return {};
}

std::error_code native_file::set_mode(std::uint32_t mode)
{
    errno = 0;
    if (::fchmod(handle_, static_cast<mode_t>(mode & 07777)) != 0)
        return last_error();
    return {};
}

std::error_code native_file::reserve(std::uint64_t size)
{
    if (size == 0)
        return {};
#if defined(__linux__) || defined(__FreeBSD__)
    int failed = EINTR;
    while (failed == EINTR)
        failed = ::posix_fallocate(handle_, 0, static_cast<off_t>(size));
#else
    const int failed = EOPNOTSUPP;
#endif
    if (failed == 0)
        return {};
    if (failed != EOPNOTSUPP && failed != EINVAL && failed != ENOSYS)
        return std::error_code(failed, std::generic_category());
    // A file system that cannot reserve room (holes inside the file aside).
    return extend_with_zeros(*this, size);
}

std::error_code native_file::read_start(std::uint64_t size, std::string& bytes)
{
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const ssize_t got =
            ::pread(handle_, bytes.data() + done, std::min(bytes.size() - done, max_chunk), static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return {};
}

std::error_code native_file::write_at(std::uint64_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written =
            ::pwrite(handle_, bytes.data(), std::min(bytes.size(), max_chunk), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return last_error();
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

std::error_code native_file::truncate(std::uint64_t size)
{
    errno = 0;
    if (::ftruncate(handle_, static_cast<off_t>(size)) != 0)
        return last_error();
    return {};
}

std::error_code native_file::sync()
{
    errno = 0;
    if (::fsync(handle_) != 0)
        return last_error();
    return {};
}

std::error_code native_file::close()
{
    if (handle_ < 0)
        return {};
    errno = 0;
    const int result = ::close(handle_);
    handle_ = -1;
    readable_ = false;
    return result == 0 ? std::error_code() : last_error();
}

#endif

} // namespace quobit::platform
