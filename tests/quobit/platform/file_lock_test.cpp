#include "quobit/platform/file_lock.h"

#include "support/build_tree_paths.h"
#include "support/named_pipe.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

using quobit::platform::file_lock;

class file_lock_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Starts a program that takes the lock of `path` and says how it went.
    QByteArray start_holder(QProcess& holder, const QString& path)
    {
        holder.start(support::helper_program("hold_file_lock"), {path});
        if (!holder.waitForStarted() || !holder.waitForReadyRead(30000))
            return "(no answer)";
        return holder.readLine().trimmed();
    }

    QTemporaryDir dir;
    QString path = dir.filePath("chat.lock");
};

// One holder at a time, also among the objects of one program; the lock goes
// with its holder, moved or let go.
TEST_F(file_lock_test, one_holder_at_a_time_until_it_lets_go)
{
    file_lock first;
    ASSERT_EQ(first.try_lock(path), std::error_code());
    EXPECT_TRUE(first.is_held());

    file_lock second;
    EXPECT_EQ(second.try_lock(path), std::errc::device_or_resource_busy);
    EXPECT_FALSE(second.is_held());
    file_lock other;
    EXPECT_EQ(other.try_lock(dir.filePath("other.lock")), std::error_code()) << "each file is a lock of its own";

    file_lock moved = std::move(first);
    EXPECT_FALSE(first.is_held());
    EXPECT_TRUE(moved.is_held());
    EXPECT_EQ(second.try_lock(path), std::errc::device_or_resource_busy);

    moved.release();
    EXPECT_EQ(second.try_lock(path), std::error_code());
    {
        file_lock scoped;
        EXPECT_EQ(scoped.try_lock(dir.filePath("scoped.lock")), std::error_code());
    }
    EXPECT_EQ(moved.try_lock(dir.filePath("scoped.lock")), std::error_code()) << "let go with its holder";
}

TEST_F(file_lock_test, a_lock_in_a_missing_folder_fails_with_the_systems_reason)
{
    file_lock lock;
    const std::error_code failed = lock.try_lock(dir.filePath("missing/chat.lock"));
    EXPECT_EQ(failed, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(lock.is_held());
}

// A link or a pipe laid where a lock file belongs is no lock: the link is not
// followed (nothing is made or locked where it leads), and the pipe is not
// waited on.
TEST_F(file_lock_test, a_link_or_a_pipe_in_the_lock_files_place_is_not_a_lock)
{
    const std::filesystem::path top(dir.path().toStdString());
    std::error_code linked;
    std::filesystem::create_symlink(top / "elsewhere.lock", top / "link.lock", linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here: " << linked.message();
    QStringList paths = {dir.filePath("link.lock")};
    if (support::make_named_pipe(top / "pipe.lock"))
        paths.append(dir.filePath("pipe.lock"));
    for (const QString& laid : paths) {
        SCOPED_TRACE(laid.toStdString());
        file_lock lock;
        EXPECT_NE(lock.try_lock(laid), std::error_code());
        EXPECT_FALSE(lock.is_held());
    }
    EXPECT_FALSE(std::filesystem::exists(top / "elsewhere.lock"));
}

// The system lets the lock go with the process that held it, however it ends:
// a program that crashed leaves no lock behind.
TEST_F(file_lock_test, a_killed_holder_leaves_no_lock_behind)
{
    QProcess holder;
    ASSERT_EQ(start_holder(holder, path), "locked");
    file_lock lock;
    EXPECT_EQ(lock.try_lock(path), std::errc::device_or_resource_busy);
    QProcess second;
    EXPECT_EQ(start_holder(second, path), "busy");
    second.waitForFinished();

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(lock.try_lock(path), std::error_code());
}

} // namespace
