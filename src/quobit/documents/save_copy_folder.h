#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

namespace quobit {

// Where a save that writes a file in place keeps a copy of the file's old
// bytes until its new ones are on the disk. A crash or a power loss in between
// may leave the file holding the start of the new text over the rest of the
// old one; the copy then still holds the whole old text. A copy that outlives
// its save is found when the program starts next, or when the file is opened
// again, so that the user can be told where it lies; it stays until the user
// removes it.
//
// Each copy lies in a folder of its own, named after the file it was taken of,
// with the copy under the file's own name and the file's path beside it
// ("source"), readable by the user alone: the old text of a file may be
// anyone's. The copy is made under another name and renamed once it is whole
// and on the disk, so that a crash while it is made leaves no copy that seems
// whole; such a leftover is cleared away later, by its names alone.
//
// The folder of copies is made for the user alone and must be the user's own
// real folder: a link or another user's folder in its place is neither
// written, nor read, nor cleaned (a save that needs a copy fails instead), and
// no link inside it is followed, so nothing outside it is ever removed.
class save_copy_folder {
public:
    // A copy that a save left: the file it was taken of (empty where that is
    // unknown), and the copy.
    struct left_copy {
        std::filesystem::path file;
        std::filesystem::path copy;
    };

    // The folder of this process's copies; empty (the default) keeps none.
    static void set(const std::filesystem::path& folder);
    static std::filesystem::path get();

    // Keeps `bytes`, the old content of the file `file` (resolved, as a save
    // writes it), on the disk; `copy` gets the copy's path.
    static std::error_code keep(const QString& file, std::string_view bytes, QString& copy);
    // Removes a copy that `keep` made and nothing needs any more.
    static void remove(const QString& copy);

    // The copies left by saves that did not finish: of every file, or of the
    // file at `file` (resolved), whichever of its names or links the save
    // took.
    static std::vector<left_copy> left();
    // Looks up the file of every copy, which may lie on a share that answers
    // slowly or never: not for the UI thread.
    static std::vector<left_copy> left_for(const QString& file);

    // For tests: runs before `left_for` looks up a file, standing in for a
    // file system that is slow to answer. Empty: none.
    static void set_before_lookup_for_testing(std::function<void(const QString&)> hook);
};

} // namespace quobit
