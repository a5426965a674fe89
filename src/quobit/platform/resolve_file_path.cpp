#include "quobit/platform/resolve_file_path.h"

#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"
#include "utf/qt_conversion.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <iterator>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace quobit::platform {

namespace {

// Links that lead on for longer than this go round in a circle (the system
// stops at the same depth).
constexpr int max_link_depth = 40;

} // namespace

#if defined(_WIN32)

// The system takes ".." from the path's text before it follows any link, and
// has no rule for links in shared folders.
std::error_code resolve_file_path(const QString& path, QString& resolved)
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
            const fs::file_status status = fs::symlink_status(candidate, failed);
            const bool missing = status.type() == fs::file_type::not_found;
            if (failed || missing) {
                // A name that is not there yet: the file a save makes.
                if ((missing || failed == std::errc::no_such_file_or_directory) && std::next(part) == parts.end())
                    break;
                return failed ? failed : std::make_error_code(std::errc::no_such_file_or_directory);
            }
            if (fs::is_symlink(status)) {
                const fs::path target = fs::read_symlink(candidate, failed);
                if (failed)
                    return failed;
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

#else

namespace {

std::error_code from_errno()
{
    return {errno == 0 ? EIO : errno, std::generic_category()};
}

// The text of the link `path`.
std::error_code read_link(const QString& path, QString& target)
{
    const QByteArray name = QFile::encodeName(path);
    std::vector<char> buffer(256);
    for (;;) {
        errno = 0;
        const ssize_t got = ::readlink(name.constData(), buffer.data(), buffer.size());
        if (got < 0)
            return from_errno();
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

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

std::error_code resolve_file_path(const QString& path, QString& resolved)
{
    if (path.isEmpty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    // The current folder as the system has it: without links.
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : joined(QDir::currentPath(), path);
    std::deque<QString> rest;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        rest.push_back(part);
    const bool names_folder = path.endsWith(QLatin1Char('/'));
    // The walked part: no links, "" for the root.
    QString walked;
    file_status last{file_kind::directory};
    int links = 0;
    while (!rest.empty()) {
        const QString part = rest.front();
        rest.pop_front();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // The system looks ".." up in the folder, which it must be allowed
            // to search; the walked part is real, so its parent is too.
            file_status parent;
            if (const std::error_code failed = native_file::entry_status_of(joined(walked, part), parent))
                return failed;
            walked.truncate(std::max<qsizetype>(walked.lastIndexOf(QLatin1Char('/')), 0));
            last = {file_kind::directory};
            continue;
        }
        const QString candidate = joined(walked, part);
        file_status status;
        if (const std::error_code failed = native_file::entry_status_of(candidate, status)) {
            // A name that is not there yet: the file a save makes.
            if (failed == std::errc::no_such_file_or_directory && rest.empty()) {
                if (names_folder)
                    return std::make_error_code(std::errc::is_a_directory);
                walked = candidate;
                break;
            }
            return failed;
        }
        if (status.kind == file_kind::link) {
            if (++links > max_link_depth)
                return std::make_error_code(std::errc::too_many_symbolic_link_levels);
            file_status folder;
            if (const std::error_code failed = native_file::status_of(walked.isEmpty() ? "/" : walked, folder))
                return failed;
            if (!may_follow(folder, status))
                return file_error::link_in_shared_folder;
            QString target;
            if (const std::error_code failed = read_link(candidate, target))
                return failed;
            if (target.startsWith(QLatin1Char('/')))
                walked.clear();
            const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                rest.push_front(*it);
            continue;
        }
        if (!rest.empty() && status.kind != file_kind::directory)
            return std::make_error_code(std::errc::not_a_directory);
        walked = candidate;
        last = status;
    }
    if (names_folder && !last.is_directory())
        return std::make_error_code(std::errc::not_a_directory);
    resolved = walked.isEmpty() ? QStringLiteral("/") : walked;
    return {};
}

#endif

} // namespace quobit::platform
