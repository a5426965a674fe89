#include "quobit/documents/replacing_file.h"

#include "quobit/documents/save_step_hook.h"
#include "quobit/platform/file_error.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace quobit {

namespace {

// Names already taken by someone else's file are skipped; this many in a row
// means the folder is not what it seems.
constexpr int max_name_attempts = 100;

// The rights a new file asks for (the system's mask narrows them), and those
// of a temporary file until it is given the target's.
constexpr std::uint32_t new_file_mode = 0666;
constexpr std::uint32_t private_mode = 0600;

const QString temporary_prefix = QStringLiteral(".~pk");
const QString temporary_suffix = QStringLiteral(".tmp");

// Six letters that stand for the target's name: the temporary files of one
// target begin alike, so that a later save of it finds those an interrupted
// one left.
QString tag_of(const QString& target)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(target).fileName().toUtf8(), QCryptographicHash::Sha1).toHex().left(6));
}

// A short name, far below any file system's limit for a name, that marks the
// file as ours and as temporary: ".~pk" + the target's tag + "-" + 5 letters
// or digits + ".tmp".
QString temporary_file_name(const QString& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = temporary_prefix + tag_of(target) + QLatin1Char('-');
    for (int i = 0; i < 5; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return name + temporary_suffix;
}

std::uint32_t current_user()
{
#if defined(_WIN32)
    return 0;
#else
    return static_cast<std::uint32_t>(::geteuid());
#endif
}

bool keeps(const platform::file_status& made, const platform::file_status& target)
{
    return made.owner == target.owner && made.group == target.group
        && platform::native_file::same_rights(made.mode, target.mode);
}

const platform::file_attribute* find_attribute(const std::vector<platform::file_attribute>& attributes,
                                               const std::string& name)
{
    const auto it = std::find_if(attributes.begin(), attributes.end(),
                                 [&name](const platform::file_attribute& a) { return a.name == name; });
    return it == attributes.end() ? nullptr : &*it;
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
    temporary_path_.remove();
    temporary_lock_.close();
    temporary_name_.clear();
    temporary_path_ = {};
}

bool replacing_file::hold_temporary(const QString& name)
{
    // Where no lock can be had (a file the user may not open, a file system
    // without locks), the file is written as it always was: no other save
    // can lock it either, and so none takes it for a leftover.
    if (const std::error_code failed = temporary_lock_.open_for_lock(target_path_.beside(name)))
        return failed == std::errc::permission_denied || failed == std::errc::operation_not_permitted;
    if (const std::error_code failed = temporary_lock_.try_lock()) {
        temporary_lock_.close();
        // Another save took it for a leftover in the moment before the lock,
        // and is removing it.
        return failed != std::errc::device_or_resource_busy;
    }
    // The name still leads to the file made for it.
    platform::file_status made;
    platform::file_status locked;
    if (temporary_.status(made) || temporary_lock_.status(locked))
        return true;
    if (made.device == locked.device && made.number == locked.number)
        return true;
    temporary_lock_.close();
    return false;
}

std::error_code replacing_file::fail(std::error_code reason)
{
    error_string_ = QString::fromLocal8Bit(reason.message());
    return reason;
}

std::error_code replacing_file::open()
{
    // Resolved once: from here on every name is looked up in the folder that
    // was checked, never again through the path's text.
    if (const std::error_code failed = target_path_.resolve(final_name_)) {
        resolve_failed_ = true;
        return fail(failed);
    }
    final_name_ = target_path_.path();
    save_step_hook::reached(save_step::target_checked);
    target_exists_ = target_path_.exists();
    if (target_exists_) {
        target_ = target_path_.status();
        if (const std::error_code refused = platform::write_refusal(target_.kind))
            return fail(refused);
        // Renaming over a read-only file would replace what the user may not
        // change.
        if (!target_path_.is_writable())
            return fail(std::make_error_code(std::errc::permission_denied));
        // Replaced under one name, the file would keep the old text under the
        // others.
        if (target_.link_count > 1) {
            in_place_ = true;
            return {};
        }
        // Attributes that can't be read can't be copied either.
        platform::native_file target;
        const std::error_code opened = target.open_for_lock(target_path_);
        if (opened == platform::file_error::changed_while_checked)
            return fail(opened);
        if (opened || target.attributes(target_attributes_)) {
            in_place_ = true;
            return {};
        }
    }
    remove_left_temporaries();

    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const QString name = temporary_file_name(final_name_);
        const std::error_code failed =
            temporary_.create_new(target_path_.beside(name), target_exists_ ? private_mode : new_file_mode);
        if (!failed) {
            // Another save removed it at once as a leftover: it is not ours to
            // remove, nor to write.
            if (!hold_temporary(name)) {
                temporary_.close();
                continue;
            }
            temporary_path_ = target_path_.beside(name);
            temporary_name_ = temporary_path_.path();
            save_step_hook::reached(save_step::temporary_made);
            // Tried now, before anything is written: what the new file can't
            // be given, the target keeps by being written in place. What the
            // user is not even shown (attributes that only the system's
            // administrator may list) is no reason: the user could neither
            // see it go nor set it again, and no editor keeps it.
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

void replacing_file::remove_left_temporaries() const
{
    const QString start = temporary_prefix + tag_of(final_name_) + QLatin1Char('-');
    QStringList names;
    target_path_.folder_names(names);
    for (const QString& name : names) {
        if (!name.startsWith(start) || !name.endsWith(temporary_suffix))
            continue;
        const platform::checked_path left = target_path_.beside(name);
        const platform::file_status& found = left.status();
        // Only regular files of the user's own, or of the target's owner, to
        // whom a save gives its temporary file: anything else is not a save's.
        if (!left.exists() || found.kind != platform::file_kind::regular
            || (found.owner != current_user() && !(target_exists_ && found.owner == target_.owner)))
            continue;
        // A save that is writing it holds its lock: only what no one holds is
        // left over. The lock is held until the name is gone, and must be of
        // the file that the name leads to.
        platform::native_file held;
        platform::file_status locked;
        platform::file_status now;
        if (held.open_for_lock(left) || held.try_lock() || held.status(locked) || left.entry_status(now)
            || now.device != locked.device || now.number != locked.number)
            continue;
        left.remove();
    }
}

bool replacing_file::take_status_of_target()
{
    platform::file_status made;
    if (temporary_.status(made))
        return false;
    // The owner first: a change of owner clears the set-id bits, and the
    // attributes (an access list) are set for the file's owner.
    if ((made.owner != target_.owner || made.group != target_.group)
        && temporary_.set_owner(target_.owner, target_.group))
        return false;
    if (!take_attributes_of_target())
        return false;
    // The mode last: setting an access list changes the mode's group bits.
    if (temporary_.set_mode(target_.mode))
        return false;
    // The system drops a set-group-id bit of a group the user is not in
    // without a word.
    return !temporary_.status(made) && keeps(made, target_);
}

bool replacing_file::take_attributes_of_target()
{
    std::vector<platform::file_attribute> own;
    if (temporary_.attributes(own))
        return false;
    // What the new file got from its folder (a default access list) and the
    // target has not.
    for (const platform::file_attribute& attribute : own) {
        if (!find_attribute(target_attributes_, attribute.name) && temporary_.remove_attribute(attribute.name))
            return false;
    }
    for (const platform::file_attribute& attribute : target_attributes_) {
        const platform::file_attribute* had = find_attribute(own, attribute.name);
        if ((!had || had->value != attribute.value) && temporary_.set_attribute(attribute))
            return false;
    }
    return true;
}

std::error_code replacing_file::write(std::string_view bytes)
{
    if (const std::error_code failed = temporary_.write_at(written_, bytes))
        return fail(failed);
    written_ += bytes.size();
    save_step_hook::reached(save_step::temporary_written);
    return {};
}

std::error_code replacing_file::commit()
{
    // Again after the last write, which clears the set-id bits (and what the
    // system keeps for a file's special rights) of a file written by someone
    // without the right to keep them.
    if (target_exists_ && !take_status_of_target()) {
        drop_temporary();
        in_place_ = true;
        return fail(std::make_error_code(std::errc::operation_not_permitted));
    }
    save_step_hook::reached(save_step::temporary_completed);
    // Renamed before its bytes are on the disk, a crash could leave an empty
    // file where the user's text was.
    if (const std::error_code failed = temporary_.sync())
        return fail(failed);
    // The file that takes the target's name, as it is told to whoever keeps
    // track of which file was saved: another program may put yet another
    // one there right after.
    written_status_known_ = !temporary_.status(written_status_);
    save_step_hook::reached(save_step::temporary_synced);
    if (const std::error_code failed = temporary_.close())
        return fail(failed);
    // Where the path leads elsewhere by now, the new text is not made its.
    if (const std::error_code moved = target_path_.still_leads_here())
        return fail(moved);
    if (const std::error_code renamed = temporary_path_.rename_over(target_path_)) {
        // A folder with the sticky bit lets the user write a colleague's file
        // but not rename over it; on Windows, the system may not give the new
        // file all that the target has.
        if (target_exists_
            && (renamed == std::errc::operation_not_permitted || renamed == std::errc::permission_denied))
            in_place_ = true;
        return fail(renamed);
    }
    committed_ = true;
    temporary_lock_.close();
    save_step_hook::reached(save_step::renamed);
    // The new name is the file's once the folder says so on the disk. A
    // folder that the user may write but not read (a drop folder) can't be
    // opened to be synced: the system puts its names on the disk in its own
    // time, and the file is replaced all the same.
    if (const std::error_code failed = target_path_.sync_folder();
        failed && failed != std::errc::permission_denied && failed != std::errc::operation_not_permitted)
        return fail(failed);
    save_step_hook::reached(save_step::folder_synced);
    return {};
}

} // namespace quobit
