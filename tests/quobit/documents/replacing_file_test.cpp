/*
 * Checks how new bytes replace an existing file by way of a temporary one. The tests drive open,
 * write and commit, either by hand or through the fixture's helper, inside a temporary folder of
 * their own, then compare the folder's entries and the target's bytes with what was there before.
 * An open that fails has to give its reason both as an error code and as text. A target with a
 * second hard link takes another path: open reports no error, but no temporary file is made.
 */
#include "quobit/documents/replacing_file.h"

#include "support/without_write_rights.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

using quobit::replacing_file;

// Binary mode leaves line ends alone, so a comparison sees the exact bytes. A file that cannot be
// opened gives an empty string, so a target that has vanished shows up as a mismatch.
std::string read_bytes(const QString& name)
{
    std::ifstream in(name.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const QString& name, const std::string& bytes)
{
    std::ofstream out(name.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class replacing_file_test : public ::testing::Test {
protected:
    QString in_dir(const QString& name) const { return dir.path() + "/" + name; }
    // Hidden entries are asked for because the temporary file's name starts with a dot and would
    // otherwise go unseen. Folders are not listed, so a test may make one and still expect an
    // empty list.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    // Replaces `name` with `bytes`; the first failure's reason, or none.
    static std::error_code replace(const QString& name, const std::string& bytes)
    {
        replacing_file file(name);
        // An error code is true when it holds an error. Returning here leaves the file
        // uncommitted, and the end of its scope takes the temporary file away.
        if (const std::error_code e = file.open())
            return e;
        if (const std::error_code e = file.write(bytes))
            return e;
        return file.commit();
    }

    QTemporaryDir dir;
};

TEST_F(replacing_file_test, the_temporary_file_has_a_short_name_beside_the_target_and_goes_unless_committed)
{
    // Common file systems allow 255 bytes for a name. A temporary name made by adding more than 5
    // bytes to these 250 would not fit, so it has to be short in itself.
    const QString target = in_dir(QString(250, 'a'));
    write_bytes(target, "old");
    {
        replacing_file file(target);
        ASSERT_FALSE(file.open()) << file.error_string().toStdString();
        ASSERT_FALSE(file.write("new"));
        const QFileInfo temporary(file.temporary_name());
        EXPECT_EQ(temporary.absolutePath(), QFileInfo(target).absolutePath());
        EXPECT_TRUE(temporary.fileName().startsWith(".~pk")) << temporary.fileName().toStdString();
        EXPECT_LE(temporary.fileName().toUtf8().size(), 20);
        // The target and the temporary file: without a commit the target has not been touched yet.
        EXPECT_EQ(entries().size(), 2);
    }
    EXPECT_EQ(entries(), QStringList{QString(250, 'a')});
    EXPECT_EQ(read_bytes(target), "old");
}

// The user gave the group the right to write the file: a save must not take it
// away, whatever the mask for new files.
TEST_F(replacing_file_test, a_replaced_file_keeps_its_permissions)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions group = QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    // With the usual mask 022 a new file asked for with 0666 gets 0644, so the group's write right
    // in the second and third sets is lost unless the replacement is given the old file's
    // permissions.
    for (const QFileDevice::Permissions permissions : {owner, owner | group, owner | group | QFileDevice::ReadOther}) {
        SCOPED_TRACE(static_cast<int>(permissions));
        const QString target = in_dir("doc.txt");
        write_bytes(target, "old");
        ASSERT_TRUE(QFile::setPermissions(target, permissions));
        // Read back instead of comparing with the set asked for, since Qt also reports the current
        // user's rights next to those of owner, group and others.
        const QFileDevice::Permissions before = QFileInfo(target).permissions();

        EXPECT_FALSE(replace(target, "new"));
        EXPECT_EQ(read_bytes(target), "new");
        EXPECT_EQ(QFileInfo(target).permissions(), before);
    }
}

TEST_F(replacing_file_test, a_link_is_followed_and_stays_a_link)
{
    const QString target = in_dir("doc.txt");
    const QString link = in_dir("link.txt");
    write_bytes(target, "old");
    std::error_code linked;
    std::filesystem::create_symlink(target.toStdString(), link.toStdString(), linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here: " << linked.message();

    EXPECT_FALSE(replace(link, "new"));
    // A rename over the link's own name would turn it into a plain file and leave the old text in
    // the target, so both are checked.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read_bytes(target), "new");
    EXPECT_EQ(entries(), (QStringList{"doc.txt", "link.txt"}));
}

// The folder would let the file be replaced, but the file itself is not the
// user's to change. Run as a user without rights: root may write any file.
TEST_F(replacing_file_test, a_read_only_file_is_refused_and_kept)
{
    const QString target = in_dir("doc.txt");
    write_bytes(target, "old");
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            // Everyone may write to the folder, so the refusal can come only from the permissions
            // of the file itself.
            ASSERT_TRUE(QFile::setPermissions(dir.path(),
                                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                  | QFileDevice::ExeOther));
            // The file goes to the user without rights, who as its owner may then only read it.
            // The group id -1 leaves the group as it is.
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), user, static_cast<gid_t>(-1)), 0);
            ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        },
        [&] {
            replacing_file file(target);
            const std::error_code e = file.open();
            if (e != std::errc::permission_denied
                || file.error_string().toStdString() != std::make_error_code(std::errc::permission_denied).message()) {
                std::cerr << "open: " << e.message() << '\n';
                return 1;
            }
            return 0;
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_bytes(target), "old");
    EXPECT_EQ(entries(), QStringList{"doc.txt"});
}

TEST_F(replacing_file_test, failures_say_why_and_leave_nothing_behind)
{
    struct failure_case {
        QString target;
        std::errc reason;
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // A name too long for the file system is found so as the path is looked
    // up, before any temporary file is made.
    const std::vector<failure_case> cases = {
        {in_dir("missing/doc.txt"), std::errc::no_such_file_or_directory},
        {in_dir("folder"), std::errc::is_a_directory},
        {in_dir(QString(256, 'a')), std::errc::filename_too_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        replacing_file file(c.target);
        const std::error_code e = file.open();
        EXPECT_EQ(e, c.reason);
        EXPECT_EQ(file.error_string().toStdString(), std::make_error_code(c.reason).message());
    }
    // The folder made above does not count, as only files are listed.
    EXPECT_EQ(entries(), QStringList{});
}

// Replacing a file with another name would leave the old text under that name:
// no temporary file is made, and the caller is told to write the file itself.
TEST_F(replacing_file_test, a_file_with_another_name_is_left_to_be_written_in_place)
{
    const QString target = in_dir("doc.txt");
    write_bytes(target, "old");
    std::error_code linked;
    std::filesystem::create_hard_link(target.toStdString(), in_dir("other.txt").toStdString(), linked);
    if (linked)
        GTEST_SKIP() << "no hard links here: " << linked.message();

    replacing_file file(target);
    // No error is reported, so a caller has to ask in_place before it relies on a temporary file.
    EXPECT_FALSE(file.open());
    EXPECT_TRUE(file.in_place());
    EXPECT_TRUE(file.temporary_name().isEmpty());
    EXPECT_EQ(entries(), (QStringList{"doc.txt", "other.txt"}));
    EXPECT_EQ(read_bytes(target), "old");
}

} // namespace
