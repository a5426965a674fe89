#include "quobit/documents/save_copy_folder.h"

#include "quobit/platform/file_error.h"
#include "support/own_file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using quobit::save_copy_folder;

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class save_copy_folder_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        save_copy_folder::set(fs::path(dir.path().toStdString()) / "copies");
    }
    void TearDown() override { save_copy_folder::set({}); }

    QTemporaryDir dir;
};

// A copy that its save did not remove is found by the file it was taken of,
// holds the old bytes under the file's own name, and is the user's alone.
TEST_F(save_copy_folder_test, a_copy_left_behind_is_found_by_its_file_until_it_is_removed)
{
    const QString file = dir.filePath("notes/report.txt");
    const QString other = dir.filePath("notes/other.txt");
    QString copy;
    ASSERT_FALSE(save_copy_folder::keep(file, std::string("old\r\ntext\0", 10), copy));
    QString second;
    ASSERT_FALSE(save_copy_folder::keep(file, "older", second));
    QString unrelated;
    ASSERT_FALSE(save_copy_folder::keep(other, "other", unrelated));

    EXPECT_EQ(QFileInfo(copy).fileName(), "report.txt");
    EXPECT_EQ(read_bytes(copy.toStdString()), std::string("old\r\ntext\0", 10));
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    for (const fs::path& folder :
         {fs::path(dir.filePath("copies").toStdString()), fs::path(copy.toStdString()).parent_path()})
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
    const std::vector<save_copy_folder::left_copy> left = save_copy_folder::left_for(file);
    ASSERT_EQ(left.size(), 2u);
    for (const auto& found : left)
        EXPECT_EQ(found.file, fs::path(file.toStdString()));
    EXPECT_EQ(save_copy_folder::left().size(), 3u);

    save_copy_folder::remove(copy);
    save_copy_folder::remove(second);
    EXPECT_TRUE(save_copy_folder::left_for(file).empty());
    ASSERT_EQ(save_copy_folder::left().size(), 1u);
    EXPECT_EQ(save_copy_folder::left()[0].copy, fs::path(unrelated.toStdString()));
    // Nothing of the removed copies stays.
    EXPECT_EQ(QDir(dir.filePath("copies")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// A file named as the copy's own notes is copied under a name of its own.
TEST_F(save_copy_folder_test, a_file_named_like_the_copys_notes_keeps_them_apart)
{
    for (const QString name : {"source", "copy.part"}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir.filePath(name);
        QString copy;
        ASSERT_FALSE(save_copy_folder::keep(file, "text", copy));
        const auto left = save_copy_folder::left_for(file);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].file, fs::path(file.toStdString()));
        EXPECT_EQ(read_bytes(left[0].copy), "text");
        save_copy_folder::remove(copy);
    }
}

// The file whose save was cut short may be opened by another of its names or
// through a link: its copy is found all the same, and no other file's is.
TEST_F(save_copy_folder_test, a_copy_is_found_by_every_name_and_link_of_its_file)
{
    const fs::path top(dir.path().toStdString());
    std::ofstream(top / "report.txt") << "half new";
    std::ofstream(top / "other.txt") << "other";
    std::error_code linked;
    fs::create_symlink(top / "report.txt", top / "link.txt", linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here: " << linked.message();
    fs::create_hard_link(top / "report.txt", top / "second name.txt");
    QString copy;
    ASSERT_FALSE(save_copy_folder::keep(dir.filePath("report.txt"), "old", copy));

    for (const QString name : {"report.txt", "link.txt", "second name.txt"}) {
        SCOPED_TRACE(name.toStdString());
        const auto left = save_copy_folder::left_for(dir.filePath(name));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].copy, fs::path(copy.toStdString()));
    }
    EXPECT_TRUE(save_copy_folder::left_for(dir.filePath("other.txt")).empty());
}

// A link among the copies, or in the folder's place, is not followed: nothing
// outside the folder is read as a copy or removed, even where it looks like
// what a crash left long ago, nor is a copy kept there; what a crash really
// left is still cleared away. Neither is a folder of another user's used.
TEST_F(save_copy_folder_test, nothing_behind_a_link_or_of_another_user_is_read_kept_or_removed)
{
    const fs::path top(dir.path().toStdString());
    const fs::path copies = top / "copies";
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The user's folder, which holds no file but the notes of a copy: so
    // looks a copy's folder that a crash cut short.
    const fs::path outside = top / "outside";
    fs::create_directories(outside / "work");
    std::ofstream(outside / "work/notes.txt") << "the user's notes";
    std::ofstream(outside / "source") << "/somewhere/else.txt";
    fs::last_write_time(outside, long_ago);
    const std::vector<fs::path> outside_files = {outside / "source", outside / "work", outside / "work/notes.txt"};
    const auto outside_kept = [&] {
        for (const fs::path& file : outside_files)
            EXPECT_TRUE(fs::exists(file)) << file;
    };

    QString copy;
    ASSERT_FALSE(save_copy_folder::keep(dir.filePath("doc.txt"), "old", copy));
    save_copy_folder::remove(copy);
    const fs::path cut_short = copies / "0123456789abcdef-abcdefgh";
    fs::create_directory(cut_short);
    std::ofstream(cut_short / "source") << "/x.txt";
    fs::last_write_time(cut_short, long_ago);
    fs::create_directory_symlink(outside, copies / "0123456789abcdef-linkedto");
    EXPECT_TRUE(save_copy_folder::left().empty());
    EXPECT_FALSE(fs::exists(cut_short)) << "what a crash left is cleared away";
    EXPECT_TRUE(fs::is_symlink(copies / "0123456789abcdef-linkedto"));
    outside_kept();

    fs::remove_all(copies);
    fs::create_directory_symlink(outside, copies);
    EXPECT_TRUE(save_copy_folder::left().empty());
    QString refused;
    EXPECT_EQ(save_copy_folder::keep(dir.filePath("doc.txt"), "old", refused),
              quobit::platform::file_error::not_own_folder);
    EXPECT_TRUE(refused.isEmpty());
    outside_kept();
    EXPECT_EQ(QDir(dir.filePath("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);

#if defined(__unix__) || defined(__APPLE__)
    if (::geteuid() != 0)
        return;
    fs::remove(copies);
    fs::create_directories(cut_short);
    fs::last_write_time(cut_short, long_ago);
    ASSERT_EQ(::chown(copies.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(save_copy_folder::left().empty());
    EXPECT_TRUE(fs::exists(cut_short)) << "another user's folder is not cleaned";
    EXPECT_EQ(save_copy_folder::keep(dir.filePath("doc.txt"), "old", refused),
              quobit::platform::file_error::not_own_folder);
#endif
}

// A full or read-only disk is told as such, with the system's own reason,
// wherever the copy stops: at the folders above the folder of copies, or at
// the copy's own folder.
TEST_F(save_copy_folder_test, a_full_or_read_only_disk_is_told_with_the_systems_reason)
{
    const fs::path disk = fs::path(dir.path().toStdString()) / "disk";
    fs::create_directory(disk);
    struct disk_case {
        const char* name;
        support::file_system_state state;
        bool copies_there;
        std::errc reason;
    };
    const std::vector<disk_case> cases = {
        {"full, the folder of copies to be made", support::file_system_state::full, false,
         std::errc::no_space_on_device},
        {"full, the folder of copies there", support::file_system_state::full, true, std::errc::no_space_on_device},
        {"read-only, the folder of copies to be made", support::file_system_state::read_only, false,
         std::errc::read_only_file_system},
        {"read-only, the folder of copies there", support::file_system_state::read_only, true,
         std::errc::read_only_file_system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copies = disk / "data/pelkora/copies";
        save_copy_folder::set(copies);
        const support::child_run run = support::run_on_own_file_system(
            disk.string(), c.state,
            [&] {
                if (c.copies_there) {
                    fs::create_directories(copies);
                    fs::permissions(copies, fs::perms::owner_all);
                }
            },
            [&] {
                QString copy;
                const std::error_code failed = save_copy_folder::keep(dir.filePath("doc.txt"), "old", copy);
                if (failed != c.reason || !copy.isEmpty()) {
                    std::fprintf(stderr, "kept: %s (%s)\n", failed.message().c_str(), copy.toStdString().c_str());
                    return 1;
                }
                return 0;
            });
        if (!run.skipped.empty())
            GTEST_SKIP() << run.skipped;
        EXPECT_EQ(run.exit_code, 0);
    }
}

TEST(save_copy_folder_without_folder_test, no_folder_keeps_nothing_and_finds_nothing)
{
    save_copy_folder::set({});
    QString copy;
    EXPECT_TRUE(save_copy_folder::keep("/tmp/x.txt", "text", copy));
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_TRUE(save_copy_folder::left().empty());
}

} // namespace
