#include "quobit/session/settings_owed_call_store.h"

#include "quobit/ui/platform/qt_settings_storage.h"
#include "support/in_memory_settings_storage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quobit::settings_owed_call_store;
using quobit::ai::owed_call;

bool same(const std::vector<owed_call>& a, const std::vector<owed_call>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].call.call_id != b[i].call.call_id || a[i].call.name != b[i].call.name
            || a[i].call.output != b[i].call.output || a[i].in_doubt != b[i].in_doubt)
            return false;
    return true;
}

// What one run saves, the next run's store of the same chat reads back whole,
// tool names and outputs beyond ASCII included; a shorter list leaves nothing
// of the longer one behind, and an empty one nothing at all.
TEST(settings_owed_call_store, a_later_store_of_the_chat_reads_what_was_saved)
{
    quobit::test::in_memory_settings_storage settings;
    const std::vector<owed_call> two = {{{"call_1", L"get_text", L"error: the turn was stopped"}, false},
                                        {{"call_\xC3\xA9", L"r\u00e9place", L"error: d\u00e9j\u00e0 vu"}, true}};
    settings_owed_call_store(settings, "chat-7").save(two);
    EXPECT_TRUE(same(settings_owed_call_store(settings, "chat-7").load(), two));
    EXPECT_TRUE(settings_owed_call_store(settings, "chat-8").load().empty()) << "each chat owes on its own";

    const std::vector<owed_call> one = {two[1]};
    settings_owed_call_store(settings, "chat-7").save(one);
    EXPECT_TRUE(same(settings_owed_call_store(settings, "chat-7").load(), one));
    EXPECT_FALSE(settings.contains(settings_owed_call_store::key_of("chat-7") + "/1/call_id"));

    settings_owed_call_store(settings, "chat-7").save({});
    EXPECT_TRUE(settings_owed_call_store(settings, "chat-7").load().empty());
    EXPECT_FALSE(settings.contains(settings_owed_call_store::key_of("chat-7") + "/size"));
}

// Settings from before owed calls were kept, or a damaged entry, are no owed
// call; a missing name, output or flag keeps its default.
TEST(settings_owed_call_store, settings_without_a_readable_list_owe_nothing)
{
    const std::string key = settings_owed_call_store::key_of("chat-7");
    struct row {
        const char* label;
        std::vector<std::pair<std::string, std::string>> stored;
        std::vector<owed_call> loaded;
    };
    const std::vector<row> rows = {
        {"older settings", {{"file_documents/x/chat_id", "chat-7"}}, {}},
        {"no count", {{key + "/0/call_id", "c"}}, {}},
        {"a count past the entries", {{key + "/size", "2"}, {key + "/0/call_id", "c"}}, {}},
        {"an empty call id", {{key + "/size", "1"}, {key + "/0/call_id", ""}}, {}},
        {"only the id", {{key + "/size", "1"}, {key + "/0/call_id", "c"}}, {{{"c", L"", L""}, false}}},
        {"a flag that is no flag",
         {{key + "/size", "1"}, {key + "/0/call_id", "c"}, {key + "/0/in_doubt", "yes"}},
         {{{"c", L"", L""}, false}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        quobit::test::in_memory_settings_storage settings;
        for (const auto& [k, v] : r.stored)
            settings.set_value(k, v);
        EXPECT_TRUE(same(settings_owed_call_store(settings, "chat-7").load(), r.loaded));
    }
}

// Chat ids are the service's text: ids that the settings file would fold
// together keep keys of their own there.
TEST(settings_owed_call_store, chat_ids_keep_keys_of_their_own_in_the_qt_settings_file)
{
    // Ids that nest in another's key or share it once "/" stands as it is:
    // "a" and "a/owed_calls/0", "/x" and "x", the empty id and "owed_calls".
    const std::vector<std::string> ids = {"a/b", "a//b", "a\\b", "a/b/",       "a%2Fb", "ab", "a", "a/owed_calls/0",
                                          "/x",  "x",    "",     "owed_calls", "%"};
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    {
        quobit::ui::qt_settings_storage written(file);
        for (std::size_t i = 0; i < ids.size(); ++i)
            settings_owed_call_store(written, ids[i]).save({{{"call_" + std::to_string(i), L"get_text", L"e"}, false}});
    }
    quobit::ui::qt_settings_storage settings(file);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        const auto loaded = settings_owed_call_store(settings, ids[i]).load();
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].call.call_id, "call_" + std::to_string(i));
    }
    // Saving one chat's list, in either order, leaves every other's alone.
    for (const bool backwards : {false, true}) {
        for (std::size_t n = 0; n < ids.size(); ++n) {
            const std::size_t i = backwards ? ids.size() - 1 - n : n;
            settings_owed_call_store(settings, ids[i])
                .save({{{"again_" + std::to_string(i), L"get_text", L"e"}, true}});
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(ids[i]);
            const auto loaded = settings_owed_call_store(settings, ids[i]).load();
            ASSERT_EQ(loaded.size(), 1u);
            EXPECT_EQ(loaded[0].call.call_id, "again_" + std::to_string(i));
        }
    }
}

// A list that an earlier version kept under a key where a "/" of the chat id
// stood as it was is still read, and moves to the chat's own key when saved.
// An id with a leading "/" shared its earlier key with the id without it:
// that key is another chat's and is not read.
TEST(settings_owed_call_store, lists_kept_by_an_earlier_version_are_read)
{
    quobit::test::in_memory_settings_storage settings;
    settings.set_value("ai_chats/a/b/owed_calls/size", "1");
    settings.set_value("ai_chats/a/b/owed_calls/0/call_id", "old");
    settings.set_value("ai_chats/x/owed_calls/size", "1");
    settings.set_value("ai_chats/x/owed_calls/0/call_id", "x's");

    ASSERT_EQ(settings_owed_call_store(settings, "a/b").load().size(), 1u);
    EXPECT_EQ(settings_owed_call_store(settings, "a/b").load()[0].call.call_id, "old");
    EXPECT_TRUE(settings_owed_call_store(settings, "/x").load().empty());
    EXPECT_EQ(settings_owed_call_store(settings, "x").load().size(), 1u);

    settings_owed_call_store(settings, "a/b").save({{{"new", L"", L""}, false}});
    EXPECT_FALSE(settings.contains("ai_chats/a/b/owed_calls/size"));
    EXPECT_EQ(settings_owed_call_store(settings, "a/b").load()[0].call.call_id, "new");
    EXPECT_EQ(settings_owed_call_store(settings, "x").load()[0].call.call_id, "x's");
}

} // namespace
