/*
 * Runs make_private_folder on a disk that is full or read-only and compares the error it returns
 * with the one expected for that state. A case passes only when its callback hands back 0 as the
 * exit code.
 */
#include "quobit/platform/private_folder.h"

#include "quobit/platform/file_error.h"
#include "support/own_file_system.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using support::file_system_state;

// The folder, or the folders above it, can't be made on a full or read-only
// disk: that is the reason told, not that the folder is missing.
TEST(private_folder_test, a_full_or_read_only_disk_is_told_with_the_systems_reason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path disk = fs::path(dir.path().toStdString()) / "disk";
    fs::create_directory(disk);
    struct disk_case {
        const char* name;
        file_system_state state;
        const char* folder;
        std::errc reason;
    };
    // "locks" needs one new folder straight on the disk; "data/pelkora/locks" needs its two
    // parents first, so there the failure has to come through from an earlier step.
    const std::vector<disk_case> cases = {
        {"full, the folder itself", file_system_state::full, "locks", std::errc::no_space_on_device},
        {"full, the folders above", file_system_state::full, "data/pelkora/locks", std::errc::no_space_on_device},
        {"read-only, the folder itself", file_system_state::read_only, "locks", std::errc::read_only_file_system},
        {"read-only, the folders above", file_system_state::read_only, "data/pelkora/locks",
         std::errc::read_only_file_system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const support::child_run run = support::run_on_own_file_system(disk.string(), c.state, nullptr, [&] {
            const std::error_code failed =
                quobit::platform::make_private_folder(QString::fromStdString((disk / c.folder).string()));
            // Comparing with std::errc goes by the portable meaning of the system's code. Success
            // differs from both reasons, so a folder that did get made fails the case too.
            if (failed != c.reason) {
                std::fprintf(stderr, "made: %s\n", failed.message().c_str());
                return 1;
            }
            return 0;
        });
        // GTEST_SKIP returns from the test body, so the cases after this one are not run either.
        if (!run.skipped.empty())
            GTEST_SKIP() << run.skipped;
        EXPECT_EQ(run.exit_code, 0);
    }
}

} // namespace
