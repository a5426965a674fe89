#pragma once

#include <functional>

namespace quobit {

// The points between the steps of a save to a file, at each of which a crash
// or a power loss leaves the disk in a state of its own; every one of them
// must leave a whole text (the old or the new one, or a copy of the old one
// that the user is told about).
enum class save_step {
    // The path resolved and its file looked up, in the folder that is held
    // from here on; nothing made or written yet.
    target_checked,
    // Through a temporary file: made, filled, given the target's owner, group,
    // attributes and rights, put on the disk, renamed over the target, and
    // the folder's names put on the disk.
    temporary_made,
    temporary_written,
    temporary_completed,
    temporary_synced,
    renamed,
    folder_synced,
    // In place: a copy of the old bytes kept on the disk, room reserved, the
    // new bytes written, the file cut to their size, all of it on the disk,
    // and the copy removed.
    copy_kept,
    room_reserved,
    bytes_written,
    size_set,
    bytes_synced,
    copy_removed,
    // Only where another save holds the file's lock: this one waits for its
    // turn, the file not touched yet.
    waiting_for_lock,
};

// Lets a test see a save reach each step, and end the process there to show
// what a crash at that point leaves. Nothing is called in the program.
class save_step_hook {
public:
    using hook_type = std::function<void(save_step)>;

    static void set_for_testing(hook_type hook);
    // A save has just finished the step before `step`'s state.
    static void reached(save_step step);
};

} // namespace quobit
