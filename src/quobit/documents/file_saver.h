#pragma once

#include "quobit/platform/file_identity.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace quobit {

class replacing_file;

// Saves bytes as the whole content of a file, as every save of the editor
// does (a document's Save and Save As, a download): through a temporary file
// beside the target that replaces it only once everything is written
// (`replacing_file`), so a failed save leaves an existing file as it was; any
// name the file system takes can be saved. Where the system refuses to make a
// file in the target's folder (a shared or system folder that the user may
// not add to, or one that may not change at all, holding a file the user may
// write), and where a new file can't replace the target without changing what
// the user did not ask to change (its other names, its owner, group,
// attributes or mode bits, a folder that lets it be written but not
// replaced), the file is written into itself (`in_place_file`), never leaving
// less than a whole text.
//
// A failure's text names the step and the file, and ends with the system's
// reason: "Can't open file <path> for writing: <reason>", "Can't write file
// <path>: <reason>"; a write in place that can't keep the old text's copy
// first says where: "Can't keep a copy of the old text of <path> in <folder>:
// <reason>; the file was left as it was"; one that did not begin (another
// program holds a lock on the file, or it would have had no way back), or
// that found the file moved away or replaced by another program's save and
// put its old text back, says "Can't write file <path>: <reason>; the file
// was left as it was".
class file_saver {
public:
    // Opens the replacing file (which makes its temporary file); tests stand
    // in for the system's refusal there.
    using open_function = std::function<std::error_code(replacing_file&)>;

    explicit file_saver(open_function open = {});

    // Writes `bytes` to the file at `path`; the error text (UTF-8), empty
    // when the file holds them on the disk.
    std::string save(const std::filesystem::path& path, std::string_view bytes);

    // The file the last successful save wrote.
    const platform::file_identity& get_identity() const { return identity_; }

private:
    open_function open_;
    platform::file_identity identity_;
};

} // namespace quobit
