#include "quobit/platform/checked_path.h"

#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quobit::platform::checked_path;
using quobit::platform::file_error;
using quobit::platform::native_file;

void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// What an opening of the checked file reads: its text, or why it was refused.
std::string read_checked(const checked_path& file)
{
    native_file opened;
    if (const std::error_code refused = opened.open_to_read(file))
        return "refused: " + refused.message();
    std::string bytes(256, '\0');
    std::size_t got = 0;
    if (opened.read(bytes.data(), bytes.size(), got))
        return "failed";
    bytes.resize(got);
    return bytes;
}

class checked_path_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        top = fs::canonical(fs::path(dir.path().toStdString()));
        fs::create_directories(top / "home");
        fs::create_directories(top / "shared");
        write_bytes(top / "home/notes.txt", "the user's own notes");
        write_bytes(top / "shared/notes.txt", "the shared text");
        std::error_code linked;
        fs::create_symlink(top / "home/notes.txt", top / "probe", linked);
        if (linked)
            GTEST_SKIP() << "no symbolic links here: " << linked.message();
    }

    QTemporaryDir dir;
    fs::path top;
};

// Whatever is swapped in after the check, what is opened is the file that
// the check found, or nothing: a folder on the way that became a link (or
// another folder) leaves the checked folder held, and a file that became a
// link or another file is refused. Where a folder on the way, or a link
// there, leads the path elsewhere, it no longer leads to the checked name,
// which a save asks before its text becomes the file's; where the file was
// moved away or another put in its place, the name no longer stands for the
// file that was opened, which a save in place asks too.
TEST_F(checked_path_test, what_is_swapped_in_after_the_check_is_never_opened)
{
    const std::string changed = make_error_code(file_error::changed_while_checked).message();
    struct swap_case {
        const char* name;
        std::function<void()> swap;
        std::string read;
        bool leads_elsewhere;
        // What the checked name stands for now, against the file it stood
        // for at the check.
        std::error_code names;
    };
    const std::vector<swap_case> cases = {
        {"the folder for a link",
         [&] {
             fs::rename(top / "shared", top / "moved");
             fs::create_directory_symlink(top / "home", top / "shared");
         },
         "the shared text", true, file_error::changed_while_checked},
        {"the folder for another folder",
         [&] {
             fs::rename(top / "shared", top / "moved");
             fs::create_directory(top / "shared");
             write_bytes(top / "shared/notes.txt", "a text put in its place");
         },
         "the shared text", true, file_error::changed_while_checked},
        {"the file for a link",
         [&] {
             fs::rename(top / "shared/notes.txt", top / "shared/moved.txt");
             fs::create_symlink(top / "home/notes.txt", top / "shared/notes.txt");
         },
         "refused: " + changed, true, file_error::changed_while_checked},
        {"the file for another file",
         [&] {
             fs::rename(top / "shared/notes.txt", top / "shared/moved.txt");
             write_bytes(top / "shared/notes.txt", "a text put in its place");
         },
         "refused: " + changed, false, file_error::replaced_while_saved},
        {"the file moved away", [&] { fs::rename(top / "shared/notes.txt", top / "shared/moved.txt"); },
         "refused: " + std::make_error_code(std::errc::no_such_file_or_directory).message(), false,
         file_error::replaced_while_saved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checked_path file;
        ASSERT_FALSE(file.resolve(q(top / "shared/notes.txt")));
        EXPECT_EQ(file.path(), q(top / "shared/notes.txt"));
        ASSERT_TRUE(file.exists());
        EXPECT_FALSE(file.still_leads_here());
        const quobit::platform::file_status checked = file.status();
        EXPECT_FALSE(file.still_names(checked));
        c.swap();
        EXPECT_EQ(read_checked(file), c.read);
        const std::error_code expected = c.leads_elsewhere ? file_error::changed_while_checked : std::error_code();
        EXPECT_EQ(file.still_leads_here(), expected);
        EXPECT_EQ(file.still_names(checked), c.names);
        // Undone for the next case.
        fs::remove_all(top / "shared");
        if (fs::exists(top / "moved"))
            fs::rename(top / "moved", top / "shared");
        fs::create_directories(top / "shared");
        write_bytes(top / "shared/notes.txt", "the shared text");
        fs::remove(top / "shared/moved.txt");
    }
}

} // namespace
