#include "quobit/session/owned_chats.h"

#include "quobit/platform/file_error.h"
#include "quobit/session/settings_owed_call_store.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "support/in_memory_settings_storage.h"
#include "support/log_capture.h"
#include "support/own_file_system.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

using quobit::owned_chats;
using quobit::settings_owed_call_store;
using quobit::ai::owed_call;
using quobit::ui::qt_settings_storage;

std::vector<std::string> call_ids(const std::vector<owed_call>& calls)
{
    std::vector<std::string> ids;
    for (const owed_call& c : calls)
        ids.push_back(c.call.call_id + (c.in_doubt ? "?" : ""));
    return ids;
}

// Two settings objects over one file stand for two running programs that
// share their settings. (Inside one process Qt gives both one view of the
// file; the test with two real programs is in chat_instances_test.cpp.)
class owned_chats_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::vector<std::string> stored_calls(const std::string& chat_id) const
    {
        qt_settings_storage reader(file);
        return call_ids(settings_owed_call_store(reader, chat_id).load());
    }

    QTemporaryDir dir;
    QString file = dir.filePath("pelkora-desktop.conf");
};

// Every agent of one chat in a program holds the one list of what it owes;
// once none does, the next reads what the settings keep.
TEST_F(owned_chats_test, agents_of_one_chat_in_a_program_share_one_list)
{
    quobit::test::in_memory_settings_storage settings;
    auto first = owned_chats::take(settings, "chat-1");
    auto again = owned_chats::take(settings, "chat-1");
    auto other = owned_chats::take(settings, "chat-2");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);

    first->called("c1", L"get_text");
    EXPECT_TRUE(again->has_open_call());
    first.reset();
    again.reset();
    auto later = owned_chats::take(settings, "chat-1");
    EXPECT_FALSE(later->has_open_call());
    ASSERT_EQ(later->due().size(), 1u) << "the running call, as the settings keep it";
    EXPECT_EQ(later->due()[0].call_id, "c1");
}

// While one program owns a chat no other takes it; once it lets the chat go,
// the next owner starts from what it left.
TEST_F(owned_chats_test, a_chat_has_one_owner_among_the_programs_that_share_the_settings)
{
    qt_settings_storage a(file);
    qt_settings_storage b(file);
    ASSERT_EQ(a.get_lock_folder(), b.get_lock_folder());
    EXPECT_EQ(a.get_lock_folder().filename(), "pelkora-desktop.locks");

    auto owned_by_a = owned_chats::take(a, "chat-1");
    ASSERT_NE(owned_by_a, nullptr);
    EXPECT_TRUE(std::filesystem::exists(a.get_lock_folder() / "chat-1.lock"));
    EXPECT_EQ(owned_chats::take(b, "chat-1"), nullptr);
    auto owned_by_b = owned_chats::take(b, "chat-2");
    EXPECT_NE(owned_by_b, nullptr) << "another chat is free";
    EXPECT_EQ(owned_chats::take(a, "chat-2"), nullptr);

    // A's turn leaves a call running and another one out when A lets go.
    owned_by_a->called("c1", L"get_text");
    owned_by_a->called("c2", L"get_text");
    owned_by_a->sending("c2");
    owned_by_a.reset();
    EXPECT_EQ(stored_calls("chat-1"), (std::vector<std::string>{"c1", "c2?"})) << "written as A let go";

    auto taken_by_b = owned_chats::take(b, "chat-1");
    ASSERT_NE(taken_by_b, nullptr);
    ASSERT_EQ(taken_by_b->due().size(), 1u);
    EXPECT_EQ(taken_by_b->due()[0].call_id, "c1");
    EXPECT_EQ(owned_chats::take(a, "chat-1"), nullptr);
}

// The lock files lie in a folder of the user's alone, made so or narrowed to
// it. A link laid in its place (by whoever may write the settings' folder),
// another user's folder or a file leads no lock file elsewhere, and the chat
// is not taken past its lock: it is refused with that reason, as every one of
// the user's programs would otherwise take it at once.
TEST_F(owned_chats_test, lock_files_lie_in_a_folder_of_the_users_alone_never_behind_a_link)
{
    const std::filesystem::path top(dir.path().toStdString());
    std::filesystem::create_directory(top / "elsewhere");
    std::filesystem::create_directory_symlink(top / "elsewhere", top / "link.locks");
    std::filesystem::create_directory(top / "open.locks");
    std::filesystem::permissions(top / "open.locks",
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                     | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                     | std::filesystem::perms::others_exec);
    std::ofstream(top / "file.locks") << "x";
    struct folder_case {
        std::string name;
        std::filesystem::path folder;
        bool locked;
    };
    std::vector<folder_case> cases = {
        {"made", top / "new.locks", true},
        {"open to others", top / "open.locks", true},
        {"a link", top / "link.locks", false},
        {"a file", top / "file.locks", false},
    };
#if defined(__unix__) || defined(__APPLE__)
    if (::geteuid() == 0) {
        std::filesystem::create_directory(top / "others.locks");
        ASSERT_EQ(::chown((top / "others.locks").c_str(), 65534, 65534), 0);
        cases.push_back({"another user's folder", top / "others.locks", false});
    }
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quobit::test::in_memory_settings_storage settings;
        settings.set_lock_folder(c.folder);
        support::log_capture log({"documents/chats"});
        std::error_code refused;
        auto owned = owned_chats::take(settings, "chat-1", &refused);
        EXPECT_EQ(owned != nullptr, c.locked);
        EXPECT_EQ(refused, c.locked ? std::error_code() : quobit::platform::file_error::not_own_folder);
        EXPECT_EQ(std::filesystem::exists(c.folder / "chat-1.lock"), c.locked);
        EXPECT_EQ(log.lines().empty(), c.locked) << log.text();
        if (c.locked) {
            EXPECT_EQ(std::filesystem::status(c.folder).permissions(), std::filesystem::perms::owner_all);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(top / "elsewhere"));
    EXPECT_TRUE(std::filesystem::is_symlink(top / "link.locks"));
}

// Where no program can make a lock at all (a full or read-only settings
// disk), the chat is taken without one, and the log says so.
TEST_F(owned_chats_test, a_chat_whose_lock_cannot_be_made_is_taken_without_one)
{
    // Two programs take the chat, each told in the log; 0 when so.
    const auto taken_by_both = [](const std::filesystem::path& folder) {
        quobit::test::in_memory_settings_storage a;
        quobit::test::in_memory_settings_storage b;
        a.set_lock_folder(folder);
        b.set_lock_folder(folder);
        support::log_capture log({"documents/chats"});
        std::error_code refused;
        auto owned_by_a = owned_chats::take(a, "chat-1", &refused);
        auto owned_by_b = owned_chats::take(b, "chat-1", &refused);
        if (owned_by_a && owned_by_b && !refused && log.lines().size() == 2
            && log.lines()[0].rfind("warning|can't lock AI assistant session chat-1", 0) == 0)
            return 0;
        std::fprintf(stderr, "taken: %d %d (%s)\n%s\n", owned_by_a != nullptr, owned_by_b != nullptr,
                     refused.message().c_str(), log.text().c_str());
        return 1;
    };
    const std::filesystem::path top(dir.path().toStdString());
    // A file stands where a folder above the lock folder should be.
    std::ofstream(top / "blocked") << "x";
    EXPECT_EQ(taken_by_both(top / "blocked/pelkora-desktop.locks"), 0);

    const std::filesystem::path disk = top / "disk";
    std::filesystem::create_directory(disk);
    for (const auto state : {support::file_system_state::full, support::file_system_state::read_only}) {
        SCOPED_TRACE(state == support::file_system_state::full ? "full" : "read-only");
        const support::child_run run = support::run_on_own_file_system(
            disk.string(), state, nullptr, [&] { return taken_by_both(disk / "pelkora-desktop.locks"); });
        if (!run.skipped.empty())
            GTEST_SKIP() << run.skipped;
        EXPECT_EQ(run.exit_code, 0);
    }
}

TEST(owned_chats, every_chat_id_has_a_lock_file_of_its_own)
{
    const std::string long_id(300, 'a');
    const struct {
        std::string id;
        std::string name;
    } rows[] = {
        {"chat-1", "chat-1.lock"},
        {"8f14e45f-ceea-467a-9575-3f1b2c0e9a1d", "8f14e45f-ceea-467a-9575-3f1b2c0e9a1d.lock"},
        {"Chat_1", "%43hat_1.lock"},
        {"a/b\\c:d", "a%2fb%5cc%3ad.lock"},
        {"..", "%2e%2e.lock"},
        {"caf\xC3\xA9", "caf%c3%a9.lock"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(owned_chats::lock_file_name(row.id), row.name) << row.id;

    // Too long for a file name, or empty: named by a hash.
    const std::string hashed = owned_chats::lock_file_name(long_id);
    EXPECT_EQ(hashed.size(), 1 + 16 + 5);
    EXPECT_EQ(hashed.front(), '~');
    EXPECT_NE(owned_chats::lock_file_name(std::string(300, 'b')), hashed);
    EXPECT_EQ(owned_chats::lock_file_name(long_id), hashed) << "the same name every time";
    EXPECT_EQ(owned_chats::lock_file_name("").front(), '~');
}

} // namespace
