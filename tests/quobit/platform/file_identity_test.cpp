#include "quobit/platform/file_identity.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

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

} // namespace
