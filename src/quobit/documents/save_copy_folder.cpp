#include "quobit/documents/save_copy_folder.h"

#include "quobit/platform/file_identity.h"
#include "quobit/platform/native_file.h"
#include "quobit/platform/private_folder.h"
#include "quobit/platform/sync_folder.h"
#include "utf/qt_conversion.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace quobit {

namespace {

const QString source_name = QStringLiteral("source");
const QString part_name = QStringLiteral("copy.part");
// A folder that holds no whole copy this long after it was made is what a
// crash left while the copy was made (the file itself was not touched yet).
constexpr std::chrono::minutes unfinished_age{10};

std::mutex folder_mutex;

std::filesystem::path& configured()
{
    static std::filesystem::path folder;
    return folder;
}

std::function<void(const QString&)>& before_lookup()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

platform::file_identity identity_of(const QString& file)
{
    std::function<void(const QString&)> hook;
    {
        std::lock_guard<std::mutex> lock(folder_mutex);
        hook = before_lookup();
    }
    if (hook)
        hook(file);
    return platform::file_identity::of(file);
}

// What the folders of one file's copies begin with.
QString key_of(const QString& file)
{
    return QString::fromLatin1(QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString random_letters(int count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < count; ++i)
        out += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return out;
}

// Writes `bytes` to the new file `name`, readable by the user alone, and puts
// them on the disk.
std::error_code write_synced(const QString& name, std::string_view bytes)
{
    platform::native_file file;
    if (const std::error_code failed = file.create_new(name, 0600))
        return failed;
    if (const std::error_code failed = file.write_at(0, bytes))
        return failed;
    if (const std::error_code failed = file.sync())
        return failed;
    return file.close();
}

// Whether `name` is what `keep` names a copy's folder: the key, "-" and 8
// letters or digits.
bool is_entry_name(const QString& name)
{
    if (name.size() != 25 || name[16] != QLatin1Char('-'))
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char(i < 16 ? 'f' : 'z');
        if (i != 16 && !digit && !letter)
            return false;
    }
    return true;
}

// Removes a copy's folder by the names that `keep` puts there, never what
// lies below them: should a name lead elsewhere (a link), only the name goes.
// A folder that holds anything else stays.
void remove_entry(const QString& entry, const QString& copy_name = {})
{
    for (const QString& name : {source_name, part_name, copy_name}) {
        if (!name.isEmpty())
            QFile::remove(entry + QLatin1Char('/') + name);
    }
    QDir().rmdir(entry);
}

// The copy in the folder `entry`, if it holds a whole one; clears away what a
// crash left while a copy was made. Only regular files are read, and no link
// is followed.
std::optional<save_copy_folder::left_copy> read_entry(const QDir& folder, const QString& entry)
{
    const QDir dir(folder.filePath(entry));
    std::filesystem::path file;
    platform::file_status status;
    if (!platform::native_file::entry_status_of(dir.filePath(source_name), status)
        && status.kind == platform::file_kind::regular) {
        QFile source(dir.filePath(source_name));
        if (source.open(QIODevice::ReadOnly))
            file = utf::to_path(QString::fromUtf8(source.readAll()));
    }
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (name != source_name && name != part_name)
            return save_copy_folder::left_copy{file, utf::to_path(dir.filePath(name))};
    }
    const QDateTime made = QFileInfo(dir.path()).lastModified();
    if (is_entry_name(entry) && made.isValid()
        && made.secsTo(QDateTime::currentDateTime()) > unfinished_age.count() * 60)
        remove_entry(dir.path());
    return std::nullopt;
}

// The whole copies in the folder, of those folders that `wanted` takes (by
// the folder's name and the copy).
template <class Wanted>
std::vector<save_copy_folder::left_copy> read_entries(const Wanted& wanted)
{
    std::vector<save_copy_folder::left_copy> copies;
    const std::filesystem::path root = save_copy_folder::get();
    // A link, or another user's folder, in its place is not read, nor
    // cleaned: what it holds is not the program's.
    if (root.empty() || platform::check_own_folder(utf::path_to_qstring(root)))
        return copies;
    const QDir folder(utf::path_to_qstring(root));
    for (const QString& entry :
         folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (auto copy = read_entry(folder, entry); copy && wanted(entry, *copy))
            copies.push_back(std::move(*copy));
    }
    return copies;
}

} // namespace

void save_copy_folder::set(const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(folder_mutex);
    configured() = folder;
}

std::filesystem::path save_copy_folder::get()
{
    std::lock_guard<std::mutex> lock(folder_mutex);
    return configured();
}

std::error_code save_copy_folder::keep(const QString& file, std::string_view bytes, QString& copy)
{
    const std::filesystem::path root = get();
    if (root.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const QString folder = utf::path_to_qstring(root);
    if (const std::error_code failed = platform::make_private_folder(folder))
        return failed;
    QString entry;
    for (int attempt = 0; attempt < 100 && entry.isEmpty(); ++attempt) {
        const QString candidate = folder + QLatin1Char('/') + key_of(file) + QLatin1Char('-') + random_letters(8);
        // Only a name taken already is tried again; any other failure (a full
        // or read-only disk) is told with the system's own reason.
        std::error_code failed;
        if (!std::filesystem::create_directory(utf::to_path(candidate), failed)) {
            if (failed)
                return failed;
            continue;
        }
        entry = candidate;
        std::filesystem::permissions(utf::to_path(entry), std::filesystem::perms::owner_all, failed);
        if (failed) {
            remove_entry(entry);
            return failed;
        }
    }
    if (entry.isEmpty())
        return std::make_error_code(std::errc::file_exists);

    const QByteArray source = file.toUtf8();
    const QString part = entry + QLatin1Char('/') + part_name;
    // The file's own name, unless it is one of the folder's own names.
    QString name = QFileInfo(file).fileName();
    if (name == source_name || name == part_name)
        name += QLatin1Char('~');
    const QString whole = entry + QLatin1Char('/') + name;
    std::error_code failed =
        write_synced(entry + QLatin1Char('/') + source_name, std::string_view(source.constData(), source.size()));
    if (!failed)
        failed = write_synced(part, bytes);
    if (!failed) {
        std::filesystem::rename(utf::to_path(part), utf::to_path(whole), failed);
    }
    if (!failed)
        failed = platform::sync_folder(entry);
    if (!failed)
        failed = platform::sync_folder(folder);
    if (failed) {
        remove_entry(entry, name);
        return failed;
    }
    copy = whole;
    return {};
}

void save_copy_folder::remove(const QString& copy)
{
    const QFileInfo info(copy);
    QDir entry = info.dir();
    QFile::remove(copy);
    QFile::remove(entry.filePath(source_name));
    const QString name = entry.dirName();
    if (entry.cdUp())
        entry.rmdir(name);
}

std::vector<save_copy_folder::left_copy> save_copy_folder::left()
{
    return read_entries([](const QString&, const left_copy&) { return true; });
}

void save_copy_folder::set_before_lookup_for_testing(std::function<void(const QString&)> hook)
{
    std::lock_guard<std::mutex> lock(folder_mutex);
    before_lookup() = std::move(hook);
}

std::vector<save_copy_folder::left_copy> save_copy_folder::left_for(const QString& file)
{
    const QString prefix = key_of(file) + QLatin1Char('-');
    // The file may be reached by another name or link than the one its save
    // took: those copies are its own too.
    const platform::file_identity identity = identity_of(file);
    return read_entries([&](const QString& entry, const left_copy& copy) {
        return entry.startsWith(prefix)
            || (identity.exists && !copy.file.empty()
                && identity.same_file(identity_of(utf::path_to_qstring(copy.file))));
    });
}

} // namespace quobit
