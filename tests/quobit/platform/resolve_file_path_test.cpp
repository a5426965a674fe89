/*
 * Checks that resolve_file_path ends at the file the system itself would open, or reports the
 * system's error. The fixture lays out a real project folder under `data` and a link to it under
 * `home`, so that a path as written and its true place differ. The test adds links that chain,
 * dangle or loop, then compares the resolved paths as plain text.
 */
#include "quobit/platform/resolve_file_path.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quobit::platform::resolve_file_path;

class resolve_file_path_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The temporary folder may itself be reached through a link. Expected paths are compared
        // as text, so they must start from the folder's real name.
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
        // A skip in SetUp keeps the test body from running, so the body can make its own links
        // without asking again.
        if (linked)
            GTEST_SKIP() << "no symbolic links here: " << linked.message();
        // From data/real/project this target is data/real/shared/doc.txt. Taken from home/project
        // as written it would be home/shared/doc.txt, which does not exist.
        fs::create_symlink("../shared/doc.txt", top / "data/real/project/doc.txt");
    }

    QString q(const fs::path& path) const { return QString::fromStdString(path.string()); }

    QTemporaryDir dir;
    fs::path top;
};

TEST_F(resolve_file_path_test, resolves_as_the_system_opens_the_file)
{
    // create_symlink does not look at the target, so a link may be made before its target or
    // without one. With no error_code passed, a failure throws and ends the test.
    const auto link = [&](const fs::path& target, const fs::path& name) { fs::create_symlink(target, top / name); };
    link("doc.txt", "data/real/project/second.txt"); // a link to a link, relative both times
    link("missing.txt", "data/real/project/dangling.txt");
    // Leads to data/nowhere/doc.txt. Here the folder is missing too, so unlike dangling.txt there
    // is no place where the file could be made.
    link("../../nowhere/doc.txt", "data/real/project/dangling_folder.txt");
    link("loop_b", "home/loop_a");
    link("loop_a", "home/loop_b");
    link(top / "data/real/shared/doc.txt", "home/absolute.txt");

    struct resolve_case {
        fs::path path;
        // Empty where resolving fails.
        fs::path resolved;
        // Read only where `resolved` is empty; the other cases leave it at zero.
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
        // A marker that no case resolves to: after a failure it must still be there, which shows
        // that the output argument is written on success only.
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

} // namespace
