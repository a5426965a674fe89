#include "quobit/platform/checked_path.h"

#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"
#include "quobit/platform/path_parts.h"
#include "quobit/platform/sync_folder.h"
#include "quobit/platform/windows_link.h"
#include "utf/qt_conversion.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <iterator>
#include <utility>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quobit::platform {

namespace {

// Links that lead on for longer than this go round in a circle (the system
// stops at the same depth).
constexpr int max_link_depth = 40;

} // namespace

checked_path::checked_path() = default;
checked_path::~checked_path() = default;
checked_path::checked_path(const checked_path&) = default;
checked_path& checked_path::operator=(const checked_path&) = default;
checked_path::checked_path(checked_path&&) noexcept = default;
checked_path& checked_path::operator=(checked_path&&) noexcept = default;

bool checked_path::is_resolved() const
{
    return folder_ != nullptr;
}

checked_path checked_path::beside(const QString& name) const
{
    checked_path other;
    other.folder_ = folder_;
    other.name_ = name;
    other.path_ = sibling_path(path_, name);
    other.asked_ = other.path_;
    other.exists_ = !other.entry_status(other.status_);
    return other;
}

std::error_code checked_path::still_names(const file_status& file) const
{
    if (const std::error_code failed = still_leads_here())
        return failed;
    file_status now;
    const std::error_code looked_up = entry_status(now);
    if (looked_up && looked_up != std::errc::no_such_file_or_directory)
        return looked_up;
    if (looked_up || now.device != file.device || now.number != file.number)
        return file_error::replaced_while_saved;
    return {};
}

#if defined(_WIN32)

// The folders of the resolved path, each held open without leave to delete
// it: while held, none of them can be renamed, removed or swapped for a
// junction.
struct checked_path::held_folder {
    std::vector<HANDLE> handles;
    QString path;

    ~held_folder()
    {
        for (HANDLE handle : handles)
            CloseHandle(handle);
    }
};

namespace {

const wchar_t* wide(const QString& path)
{
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

bool is_missing(const std::error_code& failed)
{
    return failed == std::errc::no_such_file_or_directory
        || (failed.category() == std::system_category()
            && (failed.value() == ERROR_FILE_NOT_FOUND || failed.value() == ERROR_PATH_NOT_FOUND));
}

// The system takes ".." from the path's text before it follows any link, and
// has no rule for links in shared folders.
std::error_code resolve_text(const QString& path, QString& resolved)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::path current = fs::absolute(utf::to_path(path), failed).lexically_normal();
    if (failed)
        return failed;
    for (int depth = 0; depth <= max_link_depth; ++depth) {
        fs::path walked = current.root_path();
        const fs::path parts = current.relative_path();
        bool followed = false;
        for (auto part = parts.begin(); part != parts.end(); ++part) {
            const fs::path candidate = walked / *part;
            // Junctions are links too, as the system follows them.
            bool is_link = false;
            fs::path target;
            failed = read_windows_link(candidate, is_link, target);
            if (failed) {
                // A name that is not there yet: the file a save makes.
                if (is_missing(failed) && std::next(part) == parts.end())
                    break;
                return failed;
            }
            if (is_link) {
                fs::path rest = target.is_absolute() ? target : walked / target;
                for (auto after = std::next(part); after != parts.end(); ++after)
                    rest /= *after;
                current = rest.lexically_normal();
                followed = true;
                break;
            }
            walked = candidate;
        }
        if (!followed) {
            resolved = utf::path_to_qstring(current);
            return {};
        }
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

} // namespace

std::error_code checked_path::resolve(const QString& path)
{
    namespace fs = std::filesystem;
    QString resolved;
    if (const std::error_code failed = resolve_text(path, resolved))
        return failed;
    // Each folder from the root down, held before the next is looked up in
    // it, and none of them a junction or a link by now (a volume mounted in
    // a folder, or a folder that a cloud provider keeps, is a folder).
    auto held = std::make_shared<held_folder>();
    const fs::path folder = utf::to_path(resolved).parent_path();
    fs::path walked;
    for (const fs::path& part : folder) {
        walked /= part;
        // The root (a drive, a server's share) is no one's to swap.
        if (walked == folder.root_name() || walked == folder.root_path())
            continue;
        const HANDLE handle =
            CreateFileW(walked.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return std::error_code(static_cast<int>(GetLastError()), std::system_category());
        held->handles.push_back(handle);
        bool is_link = false;
        if (const std::error_code failed = is_windows_link(handle, is_link))
            return failed;
        if (is_link)
            return file_error::changed_while_checked;
    }
    held->path = utf::path_to_qstring(folder);
    folder_ = std::move(held);
    asked_ = path;
    path_ = resolved;
    name_ = utf::path_to_qstring(utf::to_path(resolved).filename());
    exists_ = !native_file::status_of(path_, status_);
    return {};
}

std::error_code checked_path::entry_status(file_status& status) const
{
    return native_file::status_of(path_, status);
}

// The held folders can't have been renamed: only a link on the way, or the
// path's text, can lead elsewhere now.
std::error_code checked_path::still_leads_here() const
{
    checked_path now;
    if (const std::error_code failed = now.resolve(asked_))
        return failed;
    return now.path_.compare(path_, Qt::CaseInsensitive) == 0 ? std::error_code() : file_error::changed_while_checked;
}

bool checked_path::is_writable() const
{
    const DWORD attributes = GetFileAttributesW(wide(path_));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::error_code checked_path::folder_names(QStringList& names) const
{
    names = QDir(folder_->path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return {};
}

// An existing target is replaced by the system's own replace call, which
// gives the new file what a rename would drop of the old one and the user may
// not give it again by other means: its explicit access list, its other data
// streams (the mark of a downloaded file among them), and its hidden and
// system attributes. Where the system can't give it all, both files keep
// their names and the error is std::errc::operation_not_permitted: the file
// is to be written in place.
std::error_code checked_path::rename_over(const checked_path& target) const
{
    const auto last_error = [] { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); };
    // The old file goes under this name for a moment: without one, the
    // system may fail half-way with the old file under a name of its own
    // choosing, or none.
    const QString old_name = path_ + QStringLiteral(".old");
    if (ReplaceFileW(wide(target.path_), wide(path_), wide(old_name), 0, nullptr, nullptr)) {
        DeleteFileW(wide(old_name));
        return {};
    }
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        // Nothing to replace: a new file.
        if (MoveFileExW(wide(path_), wide(target.path_), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        return last_error();
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        // The old file is under the other name: it goes back.
        if (!MoveFileExW(wide(old_name), wide(target.path_), MOVEFILE_WRITE_THROUGH))
            return last_error();
        return std::make_error_code(std::errc::operation_not_permitted);
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        // What the old file has could not all be given to the new one.
        return std::make_error_code(std::errc::operation_not_permitted);
    default:
        return last_error();
    }
}

std::error_code checked_path::remove() const
{
    if (!DeleteFileW(wide(path_)))
        return std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return {};
}

// The system keeps a folder's names in its journal; there is nothing to sync.
std::error_code checked_path::sync_folder() const
{
    return {};
}

int checked_path::folder_handle() const
{
    return -1;
}

#else

// The folder's descriptor, opened only to look names up in it (where the
// system has such an opening, no right to read the folder is needed).
struct checked_path::held_folder {
    int handle = -1;

    explicit held_folder(int opened) : handle(opened) {}
    ~held_folder()
    {
        if (handle >= 0)
            ::close(handle);
    }
    held_folder(const held_folder&) = delete;
    held_folder& operator=(const held_folder&) = delete;
};

namespace {

#if defined(O_PATH)
constexpr int lookup_only = O_PATH;
#elif defined(O_SEARCH)
constexpr int lookup_only = O_SEARCH;
#else
constexpr int lookup_only = O_RDONLY;
#endif

using folder_handle_ptr = std::shared_ptr<const checked_path::held_folder>;

// The text of the link `name` in `folder`.
std::error_code read_link_at(int folder, const QByteArray& name, QString& target)
{
    std::vector<char> buffer(256);
    for (;;) {
        errno = 0;
        const ssize_t got = ::readlinkat(folder, name.constData(), buffer.data(), buffer.size());
        if (got < 0)
            return last_system_error();
        if (static_cast<std::size_t>(got) < buffer.size()) {
            target = QFile::decodeName(QByteArray(buffer.data(), static_cast<qsizetype>(got)));
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The rule for protected links: in a folder that everyone may write and that
// has the sticky bit, only a link of the user's own or of the folder's owner
// is followed.
bool may_follow(const file_status& folder, const file_status& link)
{
    constexpr std::uint32_t sticky = 01000;
    constexpr std::uint32_t writable_by_others = 0002;
    if ((folder.mode & sticky) == 0 || (folder.mode & writable_by_others) == 0)
        return true;
    return link.owner == static_cast<std::uint32_t>(::geteuid()) || link.owner == folder.owner;
}

// Opens the folder `name` in `folder` without following a link, and makes
// sure it is the folder that `looked_up` found there.
std::error_code open_folder_at(int folder, const QByteArray& name, const file_status& looked_up,
                               folder_handle_ptr& opened)
{
    errno = 0;
    const int handle = ::openat(folder, name.constData(), lookup_only | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) {
        // Swapped for a link, or for something else, since it was looked up.
        if (errno == ELOOP || errno == ENOTDIR)
            return file_error::changed_while_checked;
        return last_system_error();
    }
    opened = std::make_shared<const checked_path::held_folder>(handle);
    file_status found;
    if (const std::error_code failed = native_file::entry_status_at(handle, {}, found))
        return failed;
    if (found.device != looked_up.device || found.number != looked_up.number)
        return file_error::changed_while_checked;
    return {};
}

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

std::error_code checked_path::resolve(const QString& path)
{
    if (path.isEmpty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    errno = 0;
    const int root_handle = ::open("/", lookup_only | O_DIRECTORY | O_CLOEXEC);
    if (root_handle < 0)
        return last_system_error();
    const folder_handle_ptr root = std::make_shared<const held_folder>(root_handle);
    // The current folder as the system has it: without links.
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : joined(QDir::currentPath(), path);
    std::deque<QString> rest;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        rest.push_back(part);
    const bool names_folder = path.endsWith(QLatin1Char('/'));
    // The walked folders, the root first, each with its text ("" for the
    // root); the last part, when it is no folder, is `name`.
    std::vector<folder_handle_ptr> folders{root};
    QString walked;
    QString name;
    file_status last;
    native_file::entry_status_at(root_handle, {}, last);
    bool found = true;
    int links = 0;
    while (!rest.empty()) {
        const QString part = rest.front();
        rest.pop_front();
        const int here = folders.back()->handle;
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // The system looks ".." up in the folder, which it must be allowed
            // to search; the walked folder is real, so its parent is the one
            // held below it.
            file_status parent;
            if (const std::error_code failed = native_file::entry_status_at(here, "..", parent))
                return failed;
            if (folders.size() > 1)
                folders.pop_back();
            walked.truncate(std::max<qsizetype>(walked.lastIndexOf(QLatin1Char('/')), 0));
            native_file::entry_status_at(folders.back()->handle, {}, last);
            continue;
        }
        const QByteArray encoded = QFile::encodeName(part);
        file_status status;
        if (const std::error_code failed = native_file::entry_status_at(here, encoded, status)) {
            // A name that is not there yet: the file a save makes.
            if (failed == std::errc::no_such_file_or_directory && rest.empty()) {
                if (names_folder)
                    return std::make_error_code(std::errc::is_a_directory);
                name = part;
                found = false;
                break;
            }
            return failed;
        }
        if (status.kind == file_kind::link) {
            if (++links > max_link_depth)
                return std::make_error_code(std::errc::too_many_symbolic_link_levels);
            file_status folder;
            if (const std::error_code failed = native_file::entry_status_at(here, {}, folder))
                return failed;
            if (!may_follow(folder, status))
                return file_error::link_in_shared_folder;
            QString target;
            if (const std::error_code failed = read_link_at(here, encoded, target))
                return failed;
            if (target.startsWith(QLatin1Char('/'))) {
                walked.clear();
                folders.resize(1);
            }
            const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                rest.push_front(*it);
            continue;
        }
        if (!status.is_directory()) {
            if (!rest.empty() || names_folder)
                return std::make_error_code(std::errc::not_a_directory);
            name = part;
            last = status;
            break;
        }
        folder_handle_ptr opened;
        if (const std::error_code failed = open_folder_at(here, encoded, status, opened))
            return failed;
        folders.push_back(std::move(opened));
        walked = joined(walked, part);
        last = status;
    }
    // A path that ends in a folder: its name in the folder that holds it.
    if (name.isEmpty() && folders.size() > 1) {
        folders.pop_back();
        const qsizetype cut = walked.lastIndexOf(QLatin1Char('/'));
        name = walked.mid(cut + 1);
        walked.truncate(cut);
    }
    folder_ = folders.back();
    asked_ = path;
    name_ = name;
    path_ = name.isEmpty() ? QStringLiteral("/") : joined(walked, name);
    exists_ = found;
    status_ = found ? last : file_status{};
    return {};
}

std::error_code checked_path::entry_status(file_status& status) const
{
    if (!folder_)
        return std::make_error_code(std::errc::bad_file_descriptor);
    return native_file::entry_status_at(folder_->handle, QFile::encodeName(name_), status);
}

std::error_code checked_path::still_leads_here() const
{
    if (!folder_)
        return std::make_error_code(std::errc::bad_file_descriptor);
    checked_path now;
    if (const std::error_code failed = now.resolve(asked_))
        return failed;
    file_status held;
    file_status found;
    if (const std::error_code failed = native_file::entry_status_at(folder_->handle, {}, held))
        return failed;
    if (const std::error_code failed = native_file::entry_status_at(now.folder_->handle, {}, found))
        return failed;
    if (now.name_ != name_ || held.device != found.device || held.number != found.number)
        return file_error::changed_while_checked;
    return {};
}

bool checked_path::is_writable() const
{
    return folder_ && ::faccessat(folder_->handle, QFile::encodeName(name_).constData(), W_OK, 0) == 0;
}

std::error_code checked_path::folder_names(QStringList& names) const
{
    names.clear();
    if (!folder_)
        return std::make_error_code(std::errc::bad_file_descriptor);
    // Listing needs an opening that may read the folder.
    errno = 0;
    const int handle = ::openat(folder_->handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return last_system_error();
    DIR* listing = ::fdopendir(handle);
    if (!listing) {
        const std::error_code failed = last_system_error();
        ::close(handle);
        return failed;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray entry_name(entry->d_name);
        if (entry_name != "." && entry_name != "..")
            names.push_back(QFile::decodeName(entry_name));
    }
    ::closedir(listing);
    return {};
}

std::error_code checked_path::rename_over(const checked_path& target) const
{
    errno = 0;
    if (::renameat(folder_handle(), QFile::encodeName(name_).constData(), target.folder_handle(),
                   QFile::encodeName(target.name_).constData())
        != 0)
        return last_system_error();
    return {};
}

std::error_code checked_path::remove() const
{
    errno = 0;
    if (::unlinkat(folder_handle(), QFile::encodeName(name_).constData(), 0) != 0)
        return last_system_error();
    return {};
}

std::error_code checked_path::sync_folder() const
{
    return sync_folder_at(folder_handle());
}

int checked_path::folder_handle() const
{
    return folder_ ? folder_->handle : -1;
}

#endif

} // namespace quobit::platform
