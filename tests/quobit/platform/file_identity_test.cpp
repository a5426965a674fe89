#include "quobit/platform/file_identity.h"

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

#include <cstdio>
#endif

namespace {

namespace fs = std::filesystem;
using quobit::platform::file_identity;

// One file reached by every way a user may reach it: another name (a hard
// link), a link, a linked folder, "..". Each must be known as that one file,
// so that it is edited in one tab only.
TEST(file_identity_test, every_name_and_link_of_a_file_leads_to_one_identity)
{
    QTemporaryDir dir;
    const fs::path top = fs::canonical(fs::path(dir.path().toStdString()));
    fs::create_directories(top / "real");
    std::ofstream(top / "real/doc.txt") << "text";
    std::ofstream(top / "real/second.txt") << "text";
    std::error_code linked;
    fs::create_symlink("real/doc.txt", top / "link.txt", linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here: " << linked.message();
    fs::create_directory_symlink(top / "real", top / "linked");
    fs::create_hard_link(top / "real/doc.txt", top / "other name.txt");
    const auto q = [](const fs::path& path) { return QString::fromStdString(path.string()); };

    struct identity_case {
        fs::path a;
        fs::path b;
        bool same;
    };
    const std::vector<identity_case> cases = {
        {top / "real/doc.txt", top / "link.txt", true},
        {top / "real/doc.txt", top / "linked/doc.txt", true},
        {top / "real/doc.txt", top / "linked/../real/./doc.txt", true},
        {top / "real/doc.txt", top / "other name.txt", true},
        {top / "link.txt", top / "other name.txt", true},
        {top / "real/doc.txt", top / "real/second.txt", false},
        {top / "real/doc.txt", top / "real", false},
        // Not there yet: known by where the system would make it.
        {top / "real/new.txt", top / "linked/new.txt", true},
        {top / "new.txt", top / "linked/../new.txt", true},
        {top / "real/new.txt", top / "new.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.string() + " and " + c.b.string());
        const file_identity a = file_identity::of(q(c.a));
        const file_identity b = file_identity::of(q(c.b));
        EXPECT_EQ(a.same_file(b), c.same);
        EXPECT_EQ(b.same_file(a), c.same);
    }

    // A file that another program replaced under its name (as saving
    // through a temporary file does) is still the file the user opened.
    const file_identity before = file_identity::of(q(top / "real/doc.txt"));
    fs::remove(top / "real/doc.txt");
    std::ofstream(top / "real/doc.txt") << "new text";
    EXPECT_TRUE(before.same_file(file_identity::of(q(top / "link.txt"))));
    EXPECT_FALSE(file_identity::of({}).same_file(file_identity::of({})));
}

// A tab knows the file it last read or wrote; it holds that file only while
// its path still leads there. The number of a file names it only while the
// file exists: a file renamed away, or a new file that got a deleted one's
// number, is another file for the path, also where the file system keeps no
// time a file was made (ext2 and ext3, ext4 with small inodes, NFSv3).
TEST(file_identity_test, a_path_holds_the_file_it_knew_only_while_it_still_leads_there)
{
    QTemporaryDir dir;
    const fs::path top = fs::canonical(fs::path(dir.path().toStdString()));
    const auto q = [](const fs::path& path) { return QString::fromStdString(path.string()); };
    struct births_hidden {
        explicit births_hidden(bool hidden) { file_identity::hide_births_for_testing(hidden); }
        ~births_hidden() { file_identity::hide_births_for_testing(false); }
    };
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "births hidden" : "births kept");
        const births_hidden births(hidden);
        const fs::path folder = top / (hidden ? "hidden" : "kept");
        fs::create_directory(folder);
        std::ofstream(folder / "a.txt") << "text";
        fs::create_hard_link(folder / "a.txt", folder / "other name.txt");
        const QString a = q(folder / "a.txt");
        const file_identity known = file_identity::of(a);

        EXPECT_TRUE(known.still_leads_to(a, file_identity::of(q(folder / "other name.txt"))));
        EXPECT_TRUE(known.still_leads_to(a, file_identity::of(a)));

        // Renamed by another program: the file is b.txt's now, not a.txt's.
        fs::rename(folder / "a.txt", folder / "b.txt");
        const file_identity moved = file_identity::of(q(folder / "b.txt"));
        EXPECT_TRUE(known.same_file(moved));
        EXPECT_FALSE(known.still_leads_to(a, moved));
        EXPECT_FALSE(known.still_leads_to(a, file_identity::of(q(folder / "other name.txt"))));

        // A new a.txt: the path leads to it now.
        std::ofstream(folder / "a.txt") << "new text";
        EXPECT_TRUE(known.still_leads_to(a, file_identity::of(a)));
        EXPECT_FALSE(known.still_leads_to(a, moved));
    }

    // A number that a deleted file freed, given to a new file, on a file
    // system without times: only the path tells them apart.
    const file_identity deleted{q(top / "deleted.txt"), true, 7, 42};
    const file_identity reused{q(top / "new.txt"), true, 7, 42};
    EXPECT_TRUE(deleted.same_file(reused));
    EXPECT_FALSE(deleted.still_leads_to(q(top / "deleted.txt"), reused));
}

#if defined(__unix__) || defined(__APPLE__)

// A link that another user laid in a shared folder leads to a file of their
// choosing, which is not the path's: the identity is never taken through it.
TEST(file_identity_test, a_link_another_user_laid_in_a_shared_folder_gives_no_identity_of_its_target)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can lay out other users' links";
    QTemporaryDir dir;
    const fs::path top = fs::canonical(fs::path(dir.path().toStdString()));
    constexpr unsigned stranger = 1;
    fs::create_directory(top / "shared");
    ASSERT_EQ(::chmod((top / "shared").c_str(), 01777), 0);
    std::ofstream(top / "victim.txt") << "private";
    const fs::path link = top / "shared/notes.txt";
    fs::create_symlink(top / "victim.txt", link);
    ASSERT_EQ(::lchown(link.c_str(), stranger, stranger), 0);
    const auto q = [](const fs::path& path) { return QString::fromStdString(path.string()); };

    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned) { fs::permissions(top, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec); },
        [&] {
            const file_identity through_link = file_identity::of(q(link));
            const file_identity victim = file_identity::of(q(top / "victim.txt"));
            if (through_link.exists || through_link.same_file(victim) || through_link.resolved_path != q(link)) {
                std::fprintf(stderr, "the identity was taken through the link\n");
                return 1;
            }
            return 0;
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
}

#endif

} // namespace
