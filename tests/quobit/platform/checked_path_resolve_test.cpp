#include "quobit/platform/checked_path.h"

#include "quobit/platform/file_error.h"
#include "support/without_write_rights.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// The file that a checked path finds for `path`, resolved as the system
// resolves it; on a failure the system's reason, `resolved` left as it was.
std::error_code resolve_file_path(const QString& path, QString& resolved)
{
    quobit::platform::checked_path checked;
    if (const std::error_code failed = checked.resolve(path))
        return failed;
    resolved = checked.path();
    return {};
}

class checked_path_resolve_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        top = fs::canonical(fs::path(dir.path().toStdString()));
        // A project folder that lives elsewhere, reached through a link, as
        // dotfile managers lay them out.
        fs::create_directories(top / "data/real/project");
        fs::create_directories(top / "data/real/shared");
        fs::create_directories(top / "home");
        std::ofstream(top / "data/real/shared/doc.txt") << "text";
        std::ofstream(top / "data/real/project/plain.txt") << "text";
        std::error_code linked;
        fs::create_directory_symlink(top / "data/real/project", top / "home/project", linked);
        if (linked)
            GTEST_SKIP() << "no symbolic links here: " << linked.message();
        fs::create_symlink("../shared/doc.txt", top / "data/real/project/doc.txt");
    }

    QString q(const fs::path& path) const { return QString::fromStdString(path.string()); }

    QTemporaryDir dir;
    fs::path top;
};

TEST_F(checked_path_resolve_test, resolves_as_the_system_opens_the_file)
{
    const auto link = [&](const fs::path& target, const fs::path& name) { fs::create_symlink(target, top / name); };
    link("doc.txt", "data/real/project/second.txt"); // a link to a link, relative both times
    link("missing.txt", "data/real/project/dangling.txt");
    link("../../nowhere/doc.txt", "data/real/project/dangling_folder.txt");
    link("loop_b", "home/loop_a");
    link("loop_a", "home/loop_b");
    link(top / "data/real/shared/doc.txt", "home/absolute.txt");

    struct resolve_case {
        fs::path path;
        // Empty where resolving fails.
        fs::path resolved;
        std::errc failure;
    };
    const std::vector<resolve_case> cases = {
        // ".." in the link's target is taken from where the folder really is,
        // not from the link's own folder as written.
        {top / "home/project/doc.txt", top / "data/real/shared/doc.txt", {}},
        {top / "home/project/second.txt", top / "data/real/shared/doc.txt", {}},
        {top / "home/project/../shared/doc.txt", top / "data/real/shared/doc.txt", {}},
        {top / "home/project/plain.txt", top / "data/real/project/plain.txt", {}},
        {top / "home/absolute.txt", top / "data/real/shared/doc.txt", {}},
        {top / "home/new.txt", top / "home/new.txt", {}},
        // A link to a missing file leads to where the system would make it.
        {top / "home/project/dangling.txt", top / "data/real/project/missing.txt", {}},
        {top / "home/project/dangling_folder.txt", {}, std::errc::no_such_file_or_directory},
        {top / "home/missing/doc.txt", {}, std::errc::no_such_file_or_directory},
        {top / "home/loop_a", {}, std::errc::too_many_symbolic_link_levels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        QString resolved = "unchanged";
        const std::error_code e = resolve_file_path(q(c.path), resolved);
        if (c.resolved.empty()) {
            EXPECT_EQ(e, c.failure);
            EXPECT_EQ(resolved, "unchanged");
        } else {
            EXPECT_FALSE(e) << e.message();
            EXPECT_EQ(resolved.toStdString(), c.resolved.string());
        }
    }
}

#if defined(__unix__) || defined(__APPLE__)

// In a folder that everyone may write and that has the sticky bit (a shared
// temporary folder), anyone may lay a link where another user will save: the
// system follows only a link of the user's own or of the folder's owner, and
// so does the save, whatever the machine's own setting.
TEST_F(checked_path_resolve_test, a_link_another_user_laid_in_a_shared_folder_is_not_followed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can lay out other users' links";
    constexpr unsigned folder_owner = 65534;
    constexpr unsigned stranger = 1;
    const fs::path target = top / "data/real/shared/doc.txt";
    struct link_case {
        const char* name;
        std::uint32_t folder_mode;
        unsigned link_owner;
        bool followed;
    };
    const std::vector<link_case> cases = {
        {"a stranger's link in a shared folder", 01777, stranger, false},
        {"the user's own link there", 01777, 0, true},
        {"the folder owner's link there", 01777, folder_owner, true},
        {"a stranger's link in a folder without the sticky bit", 0777, stranger, true},
        {"a stranger's link in a sticky folder only its owner writes", 01755, stranger, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = top / ("tmp" + std::to_string(&c - cases.data()));
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), folder_owner, folder_owner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        for (const char* name : {"report.txt", "dangling.txt"}) {
            const fs::path link = folder / name;
            fs::create_symlink(std::string(name) == "report.txt" ? target : top / "nowhere.txt", link);
            ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
            QString resolved = "unchanged";
            const std::error_code e = resolve_file_path(q(link), resolved);
            if (c.followed) {
                EXPECT_FALSE(e) << e.message();
            } else {
                EXPECT_EQ(e, quobit::platform::file_error::link_in_shared_folder) << name;
                EXPECT_EQ(resolved, "unchanged");
            }
        }
        // A link in a folder below the shared one is a link like any other;
        // the shared folder's link on the way is not.
        fs::create_directory(folder / "own");
        fs::create_symlink(target, folder / "own/link.txt");
        fs::create_directory_symlink(folder / "own", folder / "via");
        ASSERT_EQ(::lchown((folder / "via").c_str(), c.link_owner, c.link_owner), 0);
        QString resolved;
        EXPECT_FALSE(resolve_file_path(q(folder / "own/link.txt"), resolved));
        const std::error_code e = resolve_file_path(q(folder / "via/link.txt"), resolved);
        EXPECT_EQ(!e, c.followed) << e.message();
    }
}

// A folder the user may not search hides what lies in it, ".." among it: the
// path leads nowhere the system would go, which is an error, not a sign that
// there is no link.
TEST_F(checked_path_resolve_test, a_folder_that_may_not_be_searched_is_an_error_not_a_missing_link)
{
    fs::create_directory(top / "closed");
    fs::create_symlink(top / "data/real/shared/doc.txt", top / "link.txt");
    constexpr int wrong = 1;
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned) {
            fs::permissions(top, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
            fs::permissions(top / "closed", fs::perms::none);
        },
        [&] {
            QString resolved = "unchanged";
            const std::error_code e = resolve_file_path(q(top / "closed/../link.txt"), resolved);
            return e == std::errc::permission_denied && resolved == "unchanged" ? 0 : wrong;
        });
    fs::permissions(top / "closed", fs::perms::owner_all);
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
}

#endif

} // namespace
