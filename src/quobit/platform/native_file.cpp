#include "quobit/platform/native_file.h"

#include "quobit/platform/checked_path.h"
#include "quobit/platform/file_error.h"
#include "quobit/platform/windows_link.h"
#include "utf/qt_conversion.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif
#endif

namespace quobit::platform {

namespace {

// The most that one call reads or writes: a 32-bit count on some systems.
constexpr std::size_t max_chunk = std::size_t(1) << 30;

} // namespace

native_file::~native_file()
{
    close();
}

#if defined(_WIN32)

// The C runtime's calls, and the system's own where it has no such call: no
// owners, groups or extended attributes. The runtime derives a file's
// execute right from its name (".exe", ".bat") and gives read to every file:
// only the write right is the file's own.

namespace {

file_status status_from(const struct _stat64& st)
{
    file_status status;
    if (st.st_mode & _S_IFDIR)
        status.kind = file_kind::directory;
    else if (st.st_mode & _S_IFCHR)
        status.kind = file_kind::device;
    else if (st.st_mode & _S_IFIFO)
        status.kind = file_kind::named_pipe;
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
    status.link_count = static_cast<std::uint64_t>(st.st_nlink);
    return status;
}

const wchar_t* wide(const QString& path)
{
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

// The volume and the file's number, and when it was made: what tells the
// file apart.
void add_identity(HANDLE handle, file_status& status)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return;
    status.device = info.dwVolumeSerialNumber;
    status.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // The runtime's status says 1 whatever the file's hard links.
    status.link_count = info.nNumberOfLinks;
    const std::uint64_t made =
        (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) | info.ftCreationTime.dwLowDateTime;
    status.birth_known = true;
    status.birth_seconds = static_cast<std::int64_t>(made / 10000000);
    status.birth_nanoseconds = static_cast<std::uint32_t>(made % 10000000) * 100;
}

} // namespace

std::error_code native_file::status_of(const QString& path, file_status& status)
{
    struct _stat64 st {};
    errno = 0;
    if (_wstat64(wide(path), &st) != 0)
        return last_system_error();
    status = status_from(st);
    const HANDLE handle = CreateFileW(wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    add_identity(handle, status);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return {};
}

std::error_code native_file::entry_status_of(const QString& path, file_status& status)
{
    return status_of(path, status);
}

// The C runtime has no descriptors of folders: `checked_path` holds them in
// place instead, and looks names up by their paths.
std::error_code native_file::entry_status_at(int, const QByteArray&, file_status&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code native_file::create_new(const QString& path, std::uint32_t mode)
{
    close();
    errno = 0;
    const int rights = (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    if (_wsopen_s(&handle_, wide(path), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, rights)
        != 0) {
        handle_ = -1;
        return last_system_error();
    }
    return {};
}

std::error_code native_file::create_new(const checked_path& file, std::uint32_t mode)
{
    // The folders on the way are held in place by `file`.
    return create_new(file.path(), mode);
}

namespace {

// Whether the open `handle` is the file that `file`'s check found.
std::error_code is_checked_file(int handle, const checked_path& file)
{
    file_status opened;
    add_identity(reinterpret_cast<HANDLE>(_get_osfhandle(handle)), opened);
    if (opened.device != file.status().device || opened.number != file.status().number)
        return file_error::changed_while_checked;
    return {};
}

} // namespace

std::error_code native_file::open_regular(const checked_path& file, int access, bool or_write_only)
{
    close();
    if (!file.exists())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (const std::error_code refused = write_refusal(file.status().kind))
        return refused;
    // Through no link nor junction put in the file's place since the check:
    // opened as the link itself, it is another file than the one checked.
    DWORD rights = access == _O_RDONLY ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileW(wide(file.path()), rights, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    readable_ = handle != INVALID_HANDLE_VALUE;
    if (!readable_ && or_write_only && GetLastError() == ERROR_ACCESS_DENIED) {
        rights = GENERIC_WRITE;
        handle = CreateFileW(wide(file.path()), rights, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE)
        return std::error_code(static_cast<int>(GetLastError()), std::system_category());
    // A file that a cloud provider keeps (a placeholder) is opened as the
    // system opens it, for its provider to bring its text in.
    void* opened = handle;
    if (const std::error_code refused = reopen_as_the_system_does(opened, utf::to_path(file.path()), rights, share)) {
        CloseHandle(handle);
        return refused;
    }
    handle = static_cast<HANDLE>(opened);
    handle_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), access == _O_RDONLY ? _O_RDONLY : 0);
    if (handle_ < 0) {
        CloseHandle(handle);
        return std::make_error_code(std::errc::too_many_files_open);
    }
    std::error_code refused = is_checked_file(handle_, file);
    if (!refused) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info))
            refused = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            refused = file_error::changed_while_checked;
    }
    if (refused)
        close();
    return refused;
}

std::error_code native_file::open_existing(const checked_path& file)
{
    return open_regular(file, _O_RDWR, true);
}

std::error_code native_file::open_for_lock(const checked_path& file)
{
    return open_regular(file, _O_RDONLY, true);
}

std::error_code native_file::open_to_read(const checked_path& file)
{
    return open_regular(file, _O_RDONLY, false);
}

namespace {

// Locks one byte far past any end of a file without waiting: the system's
// byte-range locks keep every other handle from the bytes they cover, and
// the bytes here are the file's own. A shared lock keeps out only exclusive
// ones.
std::error_code lock_far_byte(int handle, DWORD flags)
{
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    if (LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(handle)), flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return {};
    const DWORD reason = GetLastError();
    if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING)
        return std::make_error_code(std::errc::device_or_resource_busy);
    return std::error_code(static_cast<int>(reason), std::system_category());
}

} // namespace

std::error_code native_file::try_lock()
{
    return lock_far_byte(handle_, LOCKFILE_EXCLUSIVE_LOCK);
}

// The system has no whole-file locks of other programs' beside these.
std::error_code native_file::try_lock_to_write()
{
    return lock_far_byte(handle_, LOCKFILE_EXCLUSIVE_LOCK);
}

std::error_code native_file::try_lock_to_read()
{
    return lock_far_byte(handle_, 0);
}

std::error_code native_file::status(file_status& status) const
{
    struct _stat64 st {};
    errno = 0;
    if (_fstat64(handle_, &st) != 0)
        return last_system_error();
    status = status_from(st);
    add_identity(reinterpret_cast<HANDLE>(_get_osfhandle(handle_)), status);
    return {};
}

std::error_code native_file::set_owner(std::uint32_t, std::uint32_t)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

bool native_file::same_rights(std::uint32_t a, std::uint32_t b)
{
    return (a & 0200) == (b & 0200);
}

std::error_code native_file::set_mode(std::uint32_t mode)
{
    // The runtime can't change an open file's rights; the ones it already
    // has are all it can keep.
    file_status now;
    if (const std::error_code failed = status(now))
        return failed;
    return same_rights(now.mode, mode) ? std::error_code() : std::make_error_code(std::errc::operation_not_supported);
}

std::error_code native_file::attributes(std::vector<file_attribute>& attributes) const
{
    attributes.clear();
    return {};
}

std::error_code native_file::set_attribute(const file_attribute&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code native_file::remove_attribute(const std::string&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code native_file::reserve(std::uint64_t size)
{
    file_status now;
    if (const std::error_code failed = status(now))
        return failed;
    if (size <= now.size)
        return {};
    // Room on the volume for the bytes; the end of the file stays.
    FILE_ALLOCATION_INFO info{};
    info.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(handle_)), FileAllocationInfo, &info,
                                    sizeof info)) {
        const DWORD reason = GetLastError();
        if (reason == ERROR_DISK_FULL || reason == ERROR_HANDLE_DISK_FULL)
            return std::make_error_code(std::errc::no_space_on_device);
        return std::make_error_code(std::errc::operation_not_supported);
    }
    return {};
}

std::error_code native_file::read(void* buffer, std::size_t size, std::size_t& got)
{
    errno = 0;
    const int read = _read(handle_, buffer, static_cast<unsigned>(std::min(size, max_chunk)));
    if (read < 0)
        return last_system_error();
    got = static_cast<std::size_t>(read);
    return {};
}

std::error_code native_file::read_start(std::uint64_t size, std::string& bytes)
{
    bytes.assign(static_cast<std::size_t>(size), '\0');
    errno = 0;
    if (_lseeki64(handle_, 0, SEEK_SET) < 0)
        return last_system_error();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto count = static_cast<unsigned>(std::min(bytes.size() - done, max_chunk));
        const int got = _read(handle_, bytes.data() + done, count);
        if (got < 0)
            return last_system_error();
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
        return last_system_error();
    while (!bytes.empty()) {
        const auto count = static_cast<unsigned>(std::min(bytes.size(), max_chunk));
        const int written = _write(handle_, bytes.data(), count);
        if (written <= 0)
            return last_system_error();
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
    return _commit(handle_) == 0 ? std::error_code() : last_system_error();
}

std::error_code native_file::close()
{
    if (handle_ < 0)
        return {};
    errno = 0;
    const int result = _close(handle_);
    handle_ = -1;
    readable_ = false;
    return result == 0 ? std::error_code() : last_system_error();
}

#else

namespace {

file_kind kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return file_kind::regular;
    if (S_ISDIR(mode))
        return file_kind::directory;
    if (S_ISFIFO(mode))
        return file_kind::named_pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return file_kind::device;
    if (S_ISSOCK(mode))
        return file_kind::socket;
    if (S_ISLNK(mode))
        return file_kind::link;
    return file_kind::other;
}

file_status status_from(const struct stat& st)
{
    file_status status;
    status.kind = kind_of(st.st_mode);
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.owner = static_cast<std::uint32_t>(st.st_uid);
    status.group = static_cast<std::uint32_t>(st.st_gid);
    status.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    status.link_count = static_cast<std::uint64_t>(st.st_nlink);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.number = static_cast<std::uint64_t>(st.st_ino);
    return status;
}

// The status of `path` relative to `folder` (AT_FDCWD) or of the open file
// `folder` itself (empty `path`), with the time the file was made where the
// system tells it.
std::error_code status_at(int folder, const char* path, int flags, file_status& status)
{
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx stx {};
    errno = 0;
    if (::statx(folder, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) == 0) {
        struct stat st {};
        st.st_mode = stx.stx_mode;
        st.st_size = static_cast<off_t>(stx.stx_size);
        st.st_uid = stx.stx_uid;
        st.st_gid = stx.stx_gid;
        st.st_nlink = stx.stx_nlink;
        st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        st.st_ino = stx.stx_ino;
        status = status_from(st);
        if (stx.stx_mask & STATX_BTIME) {
            status.birth_known = true;
            status.birth_seconds = stx.stx_btime.tv_sec;
            status.birth_nanoseconds = stx.stx_btime.tv_nsec;
        }
        return {};
    }
    if (errno != ENOSYS)
        return last_system_error();
#endif
    struct stat st {};
    errno = 0;
    if (::fstatat(folder, path, &st, flags) != 0)
        return last_system_error();
    status = status_from(st);
    return {};
}

#if defined(__linux__)

// The attribute names that `list` gives (it fills a buffer and returns the
// length), each with the value that `get` gives for it.
template <class List, class Get>
std::error_code read_attributes(const List& list, const Get& get, std::vector<file_attribute>& attributes)
{
    attributes.clear();
    std::string names;
    for (;;) {
        errno = 0;
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::error_code() : last_system_error();
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = list(names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return errno == ENOTSUP ? std::error_code() : last_system_error();
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        file_attribute attribute{names.substr(at, end - at), {}};
        at = end == std::string::npos ? names.size() : end + 1;
        for (;;) {
            errno = 0;
            const ssize_t size = get(attribute.name.c_str(), nullptr, 0);
            if (size < 0) {
                if (errno == ENODATA)
                    break; // gone meanwhile
                return last_system_error();
            }
            attribute.value.resize(static_cast<std::size_t>(size));
            const ssize_t got = get(attribute.name.c_str(), attribute.value.data(), attribute.value.size());
            if (got >= 0) {
                attribute.value.resize(static_cast<std::size_t>(got));
                attributes.push_back(std::move(attribute));
                break;
            }
            if (errno != ERANGE)
                return last_system_error();
        }
    }
    return {};
}

#endif

} // namespace

std::error_code native_file::status_of(const QString& path, file_status& status)
{
    return status_at(AT_FDCWD, QFile::encodeName(path).constData(), 0, status);
}

std::error_code native_file::entry_status_of(const QString& path, file_status& status)
{
    return status_at(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, status);
}

std::error_code native_file::entry_status_at(int folder, const QByteArray& name, file_status& status)
{
    if (!name.isEmpty())
        return status_at(folder, name.constData(), AT_SYMLINK_NOFOLLOW, status);
#if defined(__linux__)
    return status_at(folder, "", AT_EMPTY_PATH, status);
#else
    struct stat st {};
    errno = 0;
    if (::fstat(folder, &st) != 0)
        return last_system_error();
    status = status_from(st);
    return {};
#endif
}

std::error_code native_file::create_new(const QString& path, std::uint32_t mode)
{
    close();
    errno = 0;
    handle_ =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    return handle_ < 0 ? last_system_error() : std::error_code();
}

std::error_code native_file::create_new(const checked_path& file, std::uint32_t mode)
{
    close();
    errno = 0;
    // O_EXCL: a name taken by anything, a link among others, is refused.
    handle_ = ::openat(file.folder_handle(), QFile::encodeName(file.name()).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    return handle_ < 0 ? last_system_error() : std::error_code();
}

std::error_code native_file::open_regular(const checked_path& file, int access, bool or_write_only)
{
    close();
    // Refused before it is opened: opening a device can do something of its
    // own, and a pipe that nothing writes would hold the open.
    if (!file.exists())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (const std::error_code refused = write_refusal(file.status().kind))
        return refused;
    const QByteArray name = QFile::encodeName(file.name());
    // Not waiting, and never through a link, should the name have been
    // swapped for something else since.
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    errno = 0;
    handle_ = ::openat(file.folder_handle(), name.constData(), access | flags);
    readable_ = handle_ >= 0 && access != O_WRONLY;
    if (handle_ < 0 && or_write_only && (errno == EACCES || errno == EPERM)) {
        // A file the user may write but not read.
        errno = 0;
        handle_ = ::openat(file.folder_handle(), name.constData(), O_WRONLY | flags);
    }
    if (handle_ < 0)
        return errno == ELOOP ? file_error::changed_while_checked : last_system_error();
    file_status opened;
    std::error_code refused = status(opened);
    if (!refused)
        refused = write_refusal(opened.kind);
    if (!refused && (opened.device != file.status().device || opened.number != file.status().number))
        refused = file_error::changed_while_checked;
    if (refused) {
        close();
        return refused;
    }
    const int now = ::fcntl(handle_, F_GETFL);
    if (now >= 0)
        ::fcntl(handle_, F_SETFL, now & ~O_NONBLOCK);
    return {};
}

std::error_code native_file::open_existing(const checked_path& file)
{
    return open_regular(file, O_RDWR, true);
}

std::error_code native_file::open_for_lock(const checked_path& file)
{
    // Any opening holds a lock: a file that may be written but not read
    // (another user's, with the mode of the file it stands in for) too.
    return open_regular(file, O_RDONLY, true);
}

std::error_code native_file::open_to_read(const checked_path& file)
{
    return open_regular(file, O_RDONLY, false);
}

namespace {

// Calls `call`, a system call that gives 0 or -1 and sets errno, again for
// as long as a signal interrupts it.
template <class Call>
int restarting(Call call)
{
    int result = 0;
    do {
        errno = 0;
        result = call();
    } while (result != 0 && errno == EINTR);
    return result;
}

// The whole-file lock of flock(2) (`how`), without waiting: the lock belongs
// to this opening of the file, so another opening is kept out, in this
// process too.
std::error_code flock_now(int handle, int how)
{
    if (restarting([&] { return ::flock(handle, how | LOCK_NB); }) == 0)
        return {};
    if (errno == EWOULDBLOCK)
        return std::make_error_code(std::errc::device_or_resource_busy);
    return last_system_error();
}

// The byte far past any end of a file that this program's saves in place
// and its reads lock instead of the whole file: another program's shared
// lock of the whole file (flock's, which lives apart from these) must not
// keep a save out, and yet a save must keep this program's readers out.
constexpr off_t save_byte = 0x7FFFFFFFFFFFFFFE;

// The locks are of the opening of the file, not of the process, where the
// system has such locks: two openings in one process keep each other out
// too.
#if defined(F_OFD_SETLK)
constexpr int set_lock = F_OFD_SETLK;
constexpr int get_lock = F_OFD_GETLK;
#else
constexpr int set_lock = F_SETLK;
constexpr int get_lock = F_GETLK;
#endif

struct flock one_byte(short type, off_t at)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    return range;
}

// Locks (`type`, or F_UNLCK) the byte at `at` without waiting.
std::error_code lock_byte(int handle, short type, off_t at)
{
    struct flock range = one_byte(type, at);
    if (restarting([&] { return ::fcntl(handle, set_lock, &range); }) == 0)
        return {};
    if (errno == EAGAIN || errno == EACCES)
        return std::make_error_code(std::errc::device_or_resource_busy);
    return last_system_error();
}

std::error_code lock_save_byte(int handle, short type)
{
    return lock_byte(handle, type, save_byte);
}

// A lock that someone else holds on the byte at `at` and that keeps out one
// of `type` there (one of them, where several do); its type is F_UNLCK where
// none does, or where the system can't tell.
struct flock lock_in_the_way(int handle, short type, off_t at)
{
    struct flock found = one_byte(type, at);
    if (restarting([&] { return ::fcntl(handle, get_lock, &found); }) != 0)
        found.l_type = F_UNLCK;
    return found;
}

bool is_one_byte_at(const struct flock& lock, off_t at)
{
    return lock.l_type != F_UNLCK && lock.l_start == at && lock.l_len == 1;
}

// Whether a lock is this program's own: the save byte and nothing else.
// Another program's lock that covers the byte covers more: the whole file
// (fcntl's and lockf's locks of a whole file reach past any end of it).
bool is_save_byte_only(const struct flock& lock)
{
    return is_one_byte_at(lock, save_byte);
}

// Whether another program holds a read lock that covers the save byte, which
// keeps every writer's lock of it out: the byte next to it is one that this
// program never locks.
bool another_programs_read_lock_is_there(int handle)
{
    return lock_in_the_way(handle, F_WRLCK, save_byte - 1).l_type == F_RDLCK;
}

// The byte that a save of this program's beside another program's read lock
// of the whole file holds a read lock of, as it can't hold the save byte: a
// mark that this program's readers and saves look for. Two read locks on one
// byte keep nothing out, so each side looks for the other's after it has
// taken its own, and the one that finds the other there lets go.
constexpr off_t mark_byte = save_byte - 2;

// The locks of this program's on a file that everyone's locks of it show,
// another program's read lock of the whole file among them: the system tells
// only one lock in the way of another, and that one may be the other
// program's.
struct lock_count {
    // Readers' and saves' locks of the save byte.
    int save_byte = 0;
    // Saves' marks.
    int marks = 0;
};

#if defined(__linux__)

bool read_whole(const std::string& path, std::string& text)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char buffer[16384];
    ssize_t got = 0;
    do {
        got = ::read(file, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    } while (got > 0 || (got < 0 && errno == EINTR));
    ::close(file);
    return got == 0;
}

// Whether every lock of the file is one of this machine's, where the system
// lists them all: a file system on a disk of its own or in memory. A share's
// file is locked by other machines' programs too, which no list here shows.
bool locks_are_all_here(int handle)
{
    struct statfs system {};
    if (restarting([&] { return ::fstatfs(handle, &system); }) != 0)
        return false;
    switch (static_cast<std::uint32_t>(system.f_type)) {
    case 0xEF53: // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
    case 0xCA451A4E: // bcachefs
    case 0x2FC12FC1: // zfs
    case 0x794C7630: // overlayfs
    case 0x4D44: // vfat
    case 0x2011BAB0: // exfat
    case 0x5346544E: // ntfs
        return true;
    default:
        return false;
    }
}

// The words of a line of the system's lists of locks, as in
// "2: OFDLCK ADVISORY READ -1 fe:00:1234 100 100".
std::vector<std::string_view> words_of(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The file a listed lock is of: its device and number as the list tells
// them (the file system's own, which a status may tell otherwise).
std::string_view file_of(const std::vector<std::string_view>& words)
{
    for (const std::string_view word : words)
        if (std::count(word.begin(), word.end(), ':') == 2)
            return word;
    return {};
}

template <class Each>
void for_each_line(std::string_view text, Each each)
{
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        each(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// Counts this program's locks on the file open as `handle`, which holds one
// lock itself; none where the system can't list them all.
std::optional<lock_count> count_locks(int handle)
{
    if (!locks_are_all_here(handle))
        return std::nullopt;
    // The file as the list of locks names it, from this opening's own.
    std::string own;
    if (!read_whole("/proc/self/fdinfo/" + std::to_string(handle), own))
        return std::nullopt;
    std::string file;
    for_each_line(own, [&](std::string_view line) {
        if (file.empty() && line.substr(0, 5) == "lock:")
            file = std::string(file_of(words_of(line)));
    });
    std::string all;
    if (file.empty() || !read_whole("/proc/locks", all))
        return std::nullopt;
    const std::string save = std::to_string(save_byte);
    const std::string mark = std::to_string(mark_byte);
    lock_count count;
    for_each_line(all, [&](std::string_view line) {
        const std::vector<std::string_view> words = words_of(line);
        // "->" marks one who waits for a lock, which holds none yet.
        if (words.size() < 2 || std::find(words.begin(), words.end(), "->") != words.end() || file_of(words) != file)
            return;
        const std::string_view start = words[words.size() - 2];
        if (start != words.back())
            return;
        count.save_byte += start == save;
        count.marks += start == mark;
    });
    return count;
}

#else

std::optional<lock_count> count_locks(int)
{
    return std::nullopt;
}

#endif

enum class seen { no, yes, unknown };

// Whether a save of this program's marks the file (another than the one open
// as `handle`, which holds a lock of its own).
seen a_saves_mark(int handle)
{
    const struct flock found = lock_in_the_way(handle, F_WRLCK, mark_byte);
    if (found.l_type == F_UNLCK)
        return seen::no;
    if (is_one_byte_at(found, mark_byte))
        return seen::yes;
    const std::optional<lock_count> count = count_locks(handle);
    if (!count)
        return seen::unknown;
    return count->marks > 0 ? seen::yes : seen::no;
}

// The lock of a save beside another program's read lock of the whole file,
// which keeps every writer's lock of any byte out. Where the system lists
// every lock of the file, the save marks it and looks for this program's
// readers and other saves, and another program's lock in flock's, held
// beside its read lock or by another program, is no save of this program's.
// Elsewhere flock's exclusive lock keeps this program's readers out, as they
// ask for flock's shared lock too.
std::error_code lock_beside_a_reader(int handle)
{
    constexpr std::errc busy = std::errc::device_or_resource_busy;
    // Another program's writer's flock lock keeps the save out, as ever.
    std::error_code held = flock_now(handle, LOCK_EX);
    if (held == busy)
        held = flock_now(handle, LOCK_SH);
    if (held == busy)
        return held;
    if (const std::error_code failed = lock_byte(handle, F_RDLCK, mark_byte)) {
        ::flock(handle, LOCK_UN);
        return failed;
    }
    const std::optional<lock_count> count = count_locks(handle);
    // Its own mark is one of them.
    if (count && count->save_byte == 0 && count->marks == 1)
        return {};
    lock_byte(handle, F_UNLCK, mark_byte);
    if (count) {
        ::flock(handle, LOCK_UN);
        return std::make_error_code(busy);
    }
    const std::error_code exclusive = flock_now(handle, LOCK_EX);
    if (exclusive == busy)
        ::flock(handle, LOCK_UN);
    return exclusive;
}

} // namespace

std::error_code native_file::try_lock()
{
    return flock_now(handle_, LOCK_EX);
}

std::error_code native_file::try_lock_to_write()
{
    constexpr std::errc busy = std::errc::device_or_resource_busy;
    if (const std::error_code failed = lock_save_byte(handle_, F_WRLCK)) {
        // Beside another program's read lock of the whole file (a reader's
        // fcntl or lockf lock, a file server's) no one gets the save byte.
        if (failed != busy || !another_programs_read_lock_is_there(handle_)
            || is_save_byte_only(lock_in_the_way(handle_, F_WRLCK, save_byte)))
            return failed;
        return lock_beside_a_reader(handle_);
    }
    // Another program's lock of the whole file: a writer's keeps the save
    // out, readers' shared locks do not (the exclusive lock is taken where
    // no one holds one, so that readers who ask for theirs wait).
    std::error_code held = flock_now(handle_, LOCK_EX);
    if (held == busy)
        held = flock_now(handle_, LOCK_SH);
    // A file system without flock's locks has no other program's to keep.
    if (held != busy) {
        // Where the system makes flock's locks fcntl locks of the whole file
        // (NFS; the BSDs share one kind of lock), this one would look to
        // this program's readers like another program's, which they read
        // beside: it goes, and the save byte alone keeps them out. Other
        // programs' flock locks are then fcntl locks too, which the save
        // byte has met already.
        if (!held && lock_in_the_way(handle_, F_WRLCK, save_byte - 1).l_type != F_UNLCK)
            ::flock(handle_, LOCK_UN);
        // A save that began beside another program's read lock, gone since,
        // still writes.
        if (a_saves_mark(handle_) != seen::yes)
            return {};
        ::flock(handle_, LOCK_UN);
        held = std::make_error_code(busy);
    }
    lock_save_byte(handle_, F_UNLCK);
    return held;
}

std::error_code native_file::try_lock_to_read()
{
    constexpr std::errc busy = std::errc::device_or_resource_busy;
    if (const std::error_code failed = lock_save_byte(handle_, F_RDLCK)) {
        if (failed != busy)
            return failed;
        // Another program's write lock of the whole file, held for as long
        // as it has the file open (an office suite's), is no save of this
        // program's, which would have kept it out: the file is read as other
        // programs read it, at once.
        const struct flock found = lock_in_the_way(handle_, F_RDLCK, save_byte);
        return found.l_type == F_WRLCK && !is_save_byte_only(found) ? std::error_code() : failed;
    }
    // A save of this program's beside another program's read lock marks the
    // file instead of holding the save byte; another program's flock lock,
    // beside a read lock or not, is no save, and the file is read at once.
    // Where the system can't list the locks, the save holds flock's
    // exclusive lock instead, told from another program's only by the read
    // lock beside it.
    const bool shared = flock_now(handle_, LOCK_SH) != busy;
    const seen saving = a_saves_mark(handle_);
    if (saving == seen::no || (saving == seen::unknown && (shared || !another_programs_read_lock_is_there(handle_))))
        return {};
    if (shared)
        ::flock(handle_, LOCK_UN);
    lock_save_byte(handle_, F_UNLCK);
    return std::make_error_code(busy);
}

std::error_code native_file::status(file_status& status) const
{
#if defined(__linux__)
    return status_at(handle_, "", AT_EMPTY_PATH, status);
#else
    struct stat st {};
    errno = 0;
    if (::fstat(handle_, &st) != 0)
        return last_system_error();
    status = status_from(st);
    return {};
#endif
}

std::error_code native_file::set_owner(std::uint32_t owner, std::uint32_t group)
{
    errno = 0;
    if (::fchown(handle_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0)
        return last_system_error();
    return {};
}

bool native_file::same_rights(std::uint32_t a, std::uint32_t b)
{
    return (a & 07777) == (b & 07777);
}

std::error_code native_file::set_mode(std::uint32_t mode)
{
    errno = 0;
    if (::fchmod(handle_, static_cast<mode_t>(mode & 07777)) != 0)
        return last_system_error();
    return {};
}

std::error_code native_file::attributes(std::vector<file_attribute>& attributes) const
{
#if defined(__linux__)
    return read_attributes([&](char* list, std::size_t size) { return ::flistxattr(handle_, list, size); },
                           [&](const char* attribute, char* value, std::size_t size) {
                               return ::fgetxattr(handle_, attribute, value, size);
                           },
                           attributes);
#else
    attributes.clear();
    return {};
#endif
}

std::error_code native_file::set_attribute(const file_attribute& attribute)
{
#if defined(__linux__)
    errno = 0;
    if (::fsetxattr(handle_, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) != 0)
        return last_system_error();
    return {};
#else
    (void)attribute;
    return std::make_error_code(std::errc::operation_not_supported);
#endif
}

std::error_code native_file::remove_attribute(const std::string& name)
{
#if defined(__linux__)
    errno = 0;
    if (::fremovexattr(handle_, name.c_str()) != 0)
        return last_system_error();
    return {};
#else
    (void)name;
    return std::make_error_code(std::errc::operation_not_supported);
#endif
}

std::error_code native_file::reserve(std::uint64_t size)
{
    if (size == 0)
        return {};
#if defined(__linux__)
    for (;;) {
        errno = 0;
        if (::fallocate(handle_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
            return {};
        if (errno == EINTR)
            continue;
        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            return std::make_error_code(std::errc::operation_not_supported);
        return last_system_error();
    }
#elif defined(__APPLE__)
    fstore_t store{F_ALLOCATEALL, F_PEOFPOSMODE, 0, static_cast<off_t>(size), 0};
    errno = 0;
    if (::fcntl(handle_, F_PREALLOCATE, &store) == 0)
        return {};
    if (errno == ENOSPC)
        return last_system_error();
    return std::make_error_code(std::errc::operation_not_supported);
#else
    return std::make_error_code(std::errc::operation_not_supported);
#endif
}

std::error_code native_file::read(void* buffer, std::size_t size, std::size_t& got)
{
    for (;;) {
        errno = 0;
        const ssize_t read = ::read(handle_, buffer, std::min(size, max_chunk));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return last_system_error();
        got = static_cast<std::size_t>(read);
        return {};
    }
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
            return last_system_error();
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
            return last_system_error();
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

std::error_code native_file::truncate(std::uint64_t size)
{
    errno = 0;
    if (::ftruncate(handle_, static_cast<off_t>(size)) != 0)
        return last_system_error();
    return {};
}

std::error_code native_file::sync()
{
    errno = 0;
    if (::fsync(handle_) != 0)
        return last_system_error();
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
    return result == 0 ? std::error_code() : last_system_error();
}

#endif

} // namespace quobit::platform
