#include "quobit/documents/replacing_file.h"

#include "quobit/platform/resolve_file_path.h"
#include "utf/qt_conversion.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>

namespace quobit {

namespace {

// Names already taken by someone else's file are skipped; this many in a row
// means the folder is not what it seems.
constexpr int max_name_attempts = 100;

// The rights a new file asks for (the system's mask narrows them), and those
// of a temporary file until it is given the target's.
constexpr std::uint32_t new_file_mode = 0666;
constexpr std::uint32_t private_mode = 0600;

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

QString folder_of(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool keeps(const platform::file_status& made, const platform::file_status& target)
{
    return made.owner == target.owner && made.group == target.group && made.mode == target.mode;
}

} // namespace

replacing_file::replacing_file(const QString& target) : final_name_(target) {}

replacing_file::~replacing_file()
{
    if (!committed_)
        drop_temporary();
}

void replacing_file::drop_temporary()
{
    if (temporary_name_.isEmpty())
        return;
    temporary_.close();
    QFile::remove(temporary_name_);
    temporary_name_.clear();
}

std::error_code replacing_file::fail(std::error_code reason)
{
    error_string_ = QString::fromLocal8Bit(reason.message());
    return reason;
}

std::error_code replacing_file::open()
{
    QString resolved;
    if (const std::error_code failed = platform::resolve_file_path(final_name_, resolved))
        return fail(failed);
    final_name_ = resolved;
    // A name the system can't look up (too long, say) is no file yet; the
    // rename tells why it can't be one.
    target_exists_ = !platform::native_file::status_of(final_name_, target_);
    if (target_exists_ && target_.is_directory)
        return fail(std::make_error_code(std::errc::is_a_directory));
    // Renaming over a read-only file would replace what the user may not change.
    if (target_exists_ && !QFileInfo(final_name_).isWritable())
        return fail(std::make_error_code(std::errc::permission_denied));
    // Replaced under one name, the file would keep the old text under the others.
    if (target_exists_ && target_.link_count > 1) {
        in_place_ = true;
        return {};
    }

    const QString folder = folder_of(final_name_);
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const QString name = folder + QLatin1Char('/') + temporary_file_name();
        const std::error_code failed = temporary_.create_new(name, target_exists_ ? private_mode : new_file_mode);
        if (!failed) {
            temporary_name_ = name;
            if (target_exists_ && !take_status_of_target()) {
                drop_temporary();
                in_place_ = true;
            }
            return {};
        }
        // Never remove a file of that name: it is not ours.
        if (failed != std::errc::file_exists)
            return fail(failed);
    }
    return fail(std::make_error_code(std::errc::file_exists));
}

bool replacing_file::take_status_of_target()
{
    platform::file_status made;
    if (temporary_.status(made))
        return false;
    // The owner first: a change of owner clears the set-id bits.
    if ((made.owner != target_.owner || made.group != target_.group)
        && temporary_.set_owner(target_.owner, target_.group))
        return false;
    if (temporary_.set_mode(target_.mode))
        return false;
    // The system drops a set-group-id bit of a group the user is not in
    // without a word.
    return !temporary_.status(made) && keeps(made, target_);
}

std::error_code replacing_file::write(std::string_view bytes)
{
    if (const std::error_code failed = temporary_.write_at(written_, bytes))
        return fail(failed);
    written_ += bytes.size();
    return {};
}

std::error_code replacing_file::commit()
{
    // Renamed before its bytes are on the disk, a crash could leave an empty
    // file where the user's text was.
    if (const std::error_code failed = temporary_.sync())
        return fail(failed);
    if (const std::error_code failed = temporary_.close())
        return fail(failed);
    std::error_code renamed;
    std::filesystem::rename(utf::to_path(temporary_name_), utf::to_path(final_name_), renamed);
    if (renamed) {
        // A folder with the sticky bit lets the user write a colleague's file
        // but not rename over it.
        if (target_exists_
            && (renamed == std::errc::operation_not_permitted || renamed == std::errc::permission_denied))
            in_place_ = true;
        return fail(renamed);
    }
    committed_ = true;
    return {};
}

} // namespace quobit
