#include "quobit/documents/save_copy_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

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

TEST(save_copy_folder_without_folder_test, no_folder_keeps_nothing_and_finds_nothing)
{
    save_copy_folder::set({});
    QString copy;
    EXPECT_TRUE(save_copy_folder::keep("/tmp/x.txt", "text", copy));
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_TRUE(save_copy_folder::left().empty());
}

} // namespace
