#include "quobit/documents/replacing_file.h"

#include "utf/qt_conversion.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>
#include <string>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace quobit {

namespace {

// Links that lead on for longer than this go round in a circle.
constexpr int max_link_depth = 40;

// Names already taken by someone else's file are skipped; this many in a row
// means the folder is not what it seems.
constexpr int max_name_attempts = 100;

// A short name, far below any file system's limit for a name, that marks the
// file as ours and as temporary: ".~pk" + 6 letters or digits + ".tmp".
QString temporary_file_name()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral(".~pk");
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return name + QStringLiteral(".tmp");
}

QString system_words(const std::error_code& reason)
{
    return QString::fromLocal8Bit(reason.message());
}

} // namespace

replacing_file::replacing_file(const QString& target) : final_name_(target) {}

replacing_file::~replacing_file()
{
    if (committed_ || temporary_.fileName().isEmpty())
        return;
    temporary_.close();
    temporary_.remove();
}

std::error_code replacing_file::fail(std::error_code reason, const QString& words)
{
    error_string_ = words.isEmpty() ? system_words(reason) : words;
    return reason;
}

std::error_code replacing_file::fail_with_errno(int reason, const QString& words)
{
    // A failure without the system's reason is told as an I/O error, never as
    // a refusal that would be acted upon, in the file device's words.
    if (reason == 0)
        return fail(std::make_error_code(std::errc::io_error), words);
    // The device's own words may have lost the reason ("Unknown error").
    return fail(std::error_code(reason, std::generic_category()), {});
}

std::error_code replacing_file::open()
{
    QFileInfo existing(final_name_);
    for (int depth = 0; existing.isSymLink(); ++depth) {
        if (depth == max_link_depth)
            return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels), {});
        existing.setFile(existing.symLinkTarget());
    }
    final_name_ = existing.filePath();
    if (existing.isDir())
        return fail(std::make_error_code(std::errc::is_a_directory), {});
    // Renaming over a read-only file would replace what the user may not change.
    if (existing.exists() && !existing.isWritable())
        return fail(std::make_error_code(std::errc::permission_denied), {});

    const QFileDevice::Permissions permissions = existing.exists()
        ? existing.permissions()
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    const QString folder = existing.absolutePath();
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        temporary_.setFileName(folder + QLatin1Char('/') + temporary_file_name());
        errno = 0;
        if (temporary_.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)) {
            // The mask of a new file's permissions took bits away that the
            // file being replaced has (a group's right to write, say).
            if (existing.exists() && !temporary_.setPermissions(permissions))
                return fail_with_errno(0, temporary_.errorString());
            return {};
        }
        // The file engine leaves the system's reason in errno where the
        // system gives one there.
        const int reason = errno;
        const QString words = temporary_.errorString();
        // Never remove a file of that name: it is not ours.
        const bool taken = QFileInfo::exists(temporary_.fileName());
        temporary_.setFileName(QString());
        if (!taken)
            return fail_with_errno(reason, words);
    }
    return fail(std::make_error_code(std::errc::file_exists), {});
}

std::error_code replacing_file::write(std::string_view bytes)
{
    const auto size = static_cast<qint64>(bytes.size());
    errno = 0;
    if (size > 0 && temporary_.write(bytes.data(), size) != size)
        return fail_with_errno(errno, temporary_.errorString());
    return {};
}

std::error_code replacing_file::flush()
{
    errno = 0;
    if (!temporary_.flush())
        return fail_with_errno(errno, temporary_.errorString());
    return {};
}

std::error_code replacing_file::commit()
{
    if (const std::error_code failed = flush())
        return failed;
#if defined(Q_OS_UNIX)
    // Renamed before its bytes are on the disk, a crash could leave an empty
    // file where the user's text was.
    if (::fsync(temporary_.handle()) != 0)
        return fail_with_errno(errno, {});
#endif
    temporary_.close();
    if (temporary_.error() != QFileDevice::NoError)
        return fail_with_errno(0, temporary_.errorString());
    std::error_code renamed;
    std::filesystem::rename(utf::to_path(temporary_.fileName()), utf::to_path(final_name_), renamed);
    if (renamed)
        return fail(renamed, {});
    committed_ = true;
    return {};
}

} // namespace quobit
