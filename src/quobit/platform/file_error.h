#pragma once

#include "quobit/platform/file_status.h"

#include <system_error>
#include <type_traits>

namespace quobit::platform {

// Refusals of the file layer itself, where the system would have done
// something the user did not ask for; their messages say why in the user's
// words.
enum class file_error {
    // A link that another user laid in a shared folder (world-writable, with
    // the sticky bit): the system refuses to follow such a link, so that no
    // one can lead another user's save to a file of their choosing.
    link_in_shared_folder = 1,
    // Only a regular file holds a text; these are written into by the
    // system, never replaced.
    named_pipe,
    device,
    socket,
    not_regular,
    // What should be a folder of the program's own, where it keeps what is
    // the user's alone, is a link or belongs to someone else: following it
    // would put the user's files, or their removal, where another chose.
    not_own_folder,
    // Another program holds the file's lock for longer than a save waits:
    // writing it now would mix two texts.
    locked_by_another,
    // A file written in place that can't be read (so no copy of its old text
    // can be kept) on a file system that can't reserve room first: a write
    // that failed half-way, or a crash, would leave it torn for good.
    no_way_back,
    // The path led elsewhere while it was opened or saved: a folder on its
    // way, or the file itself, was replaced (by a link, or by another one)
    // after it was looked up. Whoever did so might lead the user's open or
    // save to a file of their choosing.
    changed_while_checked,
    // Another program moved the file away, or put another file under its
    // name, while it was written in place: the text written into it would
    // be in a file that the path no longer leads to.
    replaced_while_saved,
};

const std::error_category& file_error_category();

std::error_code make_error_code(file_error e);

// Why a file of this kind is not written over, nor replaced; none for a
// regular file.
std::error_code write_refusal(file_kind kind);

// The reason the system gave for the last failed call of this thread (errno);
// a failure without a reason of its own is told as an I/O error.
std::error_code last_system_error();

} // namespace quobit::platform

template <>
struct std::is_error_code_enum<quobit::platform::file_error> : std::true_type {};
