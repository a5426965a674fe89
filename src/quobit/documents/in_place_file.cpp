#include "quobit/documents/in_place_file.h"

#include "quobit/documents/save_copy_folder.h"
#include "quobit/documents/save_step_hook.h"
#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"
#include "utf/qt_conversion.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace quobit {

namespace {

// Puts the old text back after a write that failed part-way; true when it is
// whole again on the disk. What the system refuses now can't be helped, and
// the first failure is the one told.
bool put_back(platform::native_file& file, const std::string& old_bytes)
{
    return !file.write_at(0, old_bytes) && !file.truncate(old_bytes.size()) && !file.sync();
}

// Another save of the file in place (another program's) holds its lock for
// as long as it writes: a moment. Longer, someone else holds it, and the save
// says so rather than hold the window while it waits (`platform::lock_wait`).
constexpr std::chrono::milliseconds lock_retry{20};

// Waits for the writer's lock of the file, so that two saves side by side
// write one after the other rather than into each other (the later one would
// otherwise cut the earlier one's text to its own length), and another of
// the user's programs reading the file meanwhile reads it whole. Where the
// system has no lock for the file, it is written as ever.
std::error_code take_lock(platform::native_file& file)
{
    const auto until = std::chrono::steady_clock::now() + platform::lock_wait;
    for (;;) {
        if (file.try_lock_to_write() != std::errc::device_or_resource_busy)
            return {};
        if (std::chrono::steady_clock::now() >= until)
            return platform::file_error::locked_by_another;
        save_step_hook::reached(save_step::waiting_for_lock);
        std::this_thread::sleep_for(lock_retry);
    }
}

} // namespace

std::error_code in_place_file::fail(std::error_code reason, const QString& kept_copy)
{
    error_string_ = QString::fromLocal8Bit(reason.message());
    if (!kept_copy.isEmpty())
        error_string_ += QStringLiteral("; the text from before the save is kept in ") + kept_copy;
    return reason;
}

std::error_code in_place_file::write(std::string_view bytes)
{
    failed_at_open_ = false;
    failed_at_copy_ = false;
    left_as_it_was_ = false;
    written_ = {};
    platform::native_file file;
    if (const std::error_code opened = file.open_existing(file_)) {
        failed_at_open_ = true;
        return fail(opened);
    }
    if (const std::error_code locked = take_lock(file)) {
        left_as_it_was_ = true;
        return fail(locked);
    }
    platform::file_status before;
    if (const std::error_code failed = file.status(before))
        return fail(failed);
    // A file the user may write but not read can be neither put back nor
    // copied: reserving the room first is its only way back.
    std::string old_bytes;
    QString copy;
    if (file.is_readable()) {
        if (const std::error_code failed = file.read_start(before.size, old_bytes))
            return fail(failed);
        if (const std::filesystem::path folder = save_copy_folder::get(); !folder.empty()) {
            if (const std::error_code failed = save_copy_folder::keep(name_, old_bytes, copy)) {
                failed_at_copy_ = true;
                copy_folder_ = utf::path_to_qstring(folder);
                return fail(failed);
            }
        }
    }
    save_step_hook::reached(save_step::copy_kept);
    // The copy goes only once the file is whole again, old or new.
    const auto drop_copy = [&copy] {
        if (!copy.isEmpty())
            save_copy_folder::remove(copy);
    };
    const std::error_code reserved = file.reserve(bytes.size());
    if (reserved && reserved != std::errc::operation_not_supported) {
        drop_copy();
        return fail(reserved);
    }
    // With neither the old text nor the room for the new one, a write that
    // fails half-way (a full disk) or a crash would leave the file torn with
    // no way back: nothing is written.
    if (reserved && !file.is_readable()) {
        left_as_it_was_ = true;
        return fail(platform::file_error::no_way_back);
    }
    save_step_hook::reached(save_step::room_reserved);
    // Where the path leads elsewhere by now, or its name to another file (the
    // file moved away, another program's save put a new one in its place),
    // the text is not written into a file that is no longer the path's.
    if (const std::error_code moved = file_.still_names(before)) {
        drop_copy();
        left_as_it_was_ = true;
        return fail(moved);
    }
    std::error_code failed = file.write_at(0, bytes);
    if (!failed) {
        save_step_hook::reached(save_step::bytes_written);
        if (bytes.size() < before.size)
            failed = file.truncate(bytes.size());
    }
    if (failed) {
        if (file.is_readable() && put_back(file, old_bytes)) {
            drop_copy();
            return fail(failed);
        }
        return fail(failed, copy);
    }
    save_step_hook::reached(save_step::size_set);
    if (const std::error_code unsynced = file.sync())
        return fail(unsynced, copy);
    save_step_hook::reached(save_step::bytes_synced);
    // The system clears the set-id bits of a file written by someone without
    // the right to keep them; its owner gives them back.
    platform::file_status after;
    if (!file.status(after) && after.mode != before.mode && !file.set_mode(before.mode))
        file.sync();
    // Moved away or replaced while it was written, the file holds a text that
    // is in no file under the path: the save is not done. The file gets its
    // old text back where it can.
    if (const std::error_code moved = file_.still_names(before)) {
        if (file.is_readable() && put_back(file, old_bytes)) {
            drop_copy();
            left_as_it_was_ = true;
            return fail(moved);
        }
        return fail(moved, copy);
    }
    written_ = before;
    if (const std::error_code unclosed = file.close())
        return fail(unclosed, copy);
    drop_copy();
    save_step_hook::reached(save_step::copy_removed);
    return {};
}

} // namespace quobit
