#include "quobit/platform/path_parts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quobit::platform::folder_of;
using quobit::platform::path_style;
using quobit::platform::sibling_path;

struct parts_case {
    path_style style;
    QString path;
    QString folder;
    // Where a temporary file ".~t" beside the file goes.
    QString sibling;
};

// A save's temporary file must go into the folder of the file it replaces:
// anywhere else (the current folder) the rename over the file is no longer
// one step on one disk. Windows takes both separators, and a drive or a share
// in front; POSIX takes '/' alone, and '\' is a letter of a name there.
TEST(path_parts_test, a_files_folder_and_its_neighbours_are_found_as_the_system_writes_paths)
{
    const std::vector<parts_case> cases = {
        {path_style::posix, "/home/ann/notes.txt", "/home/ann", "/home/ann/.~t"},
        {path_style::posix, "/notes.txt", "/", "/.~t"},
        {path_style::posix, "notes.txt", ".", ".~t"},
        {path_style::posix, "docs/notes.txt", "docs", "docs/.~t"},
        {path_style::posix, "docs\\notes.txt", ".", ".~t"},
        {path_style::windows, "C:\\Users\\ann\\notes.txt", "C:\\Users\\ann", "C:\\Users\\ann\\.~t"},
        {path_style::windows, "C:/Users/ann/notes.txt", "C:/Users/ann", "C:/Users/ann/.~t"},
        {path_style::windows, "C:\\Users/ann\\notes.txt", "C:\\Users/ann", "C:\\Users/ann\\.~t"},
        {path_style::windows, "C:\\notes.txt", "C:\\", "C:\\.~t"},
        {path_style::windows, "C:notes.txt", "C:.", "C:.~t"},
        {path_style::windows, "\\\\server\\share\\notes.txt", "\\\\server\\share", "\\\\server\\share\\.~t"},
        {path_style::windows, "\\notes.txt", "\\", "\\.~t"},
        {path_style::windows, "docs\\notes.txt", "docs", "docs\\.~t"},
        {path_style::windows, "notes.txt", ".", ".~t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.style == path_style::posix ? "posix " : "windows ") + c.path.toStdString());
        EXPECT_EQ(folder_of(c.path, c.style), c.folder);
        EXPECT_EQ(sibling_path(c.path, ".~t", c.style), c.sibling);
    }
}

} // namespace
