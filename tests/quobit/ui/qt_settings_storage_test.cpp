/*
 * Checks the settings storage that keeps string values and record lists in an INI file through
 * QSettings. Each test gets its own temporary directory; it writes through the storage, then often
 * destroys and rebuilds it, so that what it reads comes from the file and not from memory. The
 * tests fix when a missing key differs from an empty value, how narrow and wide text convert,
 * which characters survive the file format, how slashes in keys form groups, what removal takes
 * along, and how a failed write is announced. The last test needs the event loop to run, because
 * QSettings writes its changes back from there.
 */
#include "quobit/ui/qt_settings_storage.h"

#include "quobit/runtime/settings_list.h"
#include "support/drain_events.h"
#include "support/in_memory_settings_storage.h"

#include "utf/utf16.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace quobit::ui {
namespace {

class qt_settings_storage_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // This storage starts on a path where no file exists yet, so the tests begin without any
        // keys.
        storage_ = std::make_unique<qt_settings_storage>(path());
    }

    QString path() const { return dir_.filePath("settings.ini"); }

    // Destroys the storage, which writes the file, and opens the file again.
    qt_settings_storage& reopen()
    {
        // The old storage must be gone before the new one is made. A plain assignment would
        // construct the new one first, and QSettings objects on the same file in one process share
        // their changes, so values might come from memory instead of from disk. References from
        // storage() or an earlier reopen() dangle after this.
        storage_.reset();
        storage_ = std::make_unique<qt_settings_storage>(path());
        return *storage_;
    }

    qt_settings_storage& storage() { return *storage_; }

private:
    // Declared before the storage, so it is destroyed after it: the storage still has a directory
    // to write its file into when it goes.
    QTemporaryDir dir_;
    std::unique_ptr<qt_settings_storage> storage_;
};

TEST_F(qt_settings_storage_test, absent_key_reads_nothing_and_keeps_the_value)
{
    // A failed read must leave its output argument alone, so both start with a text that no
    // default below could produce.
    std::string narrow = "keep";
    std::wstring wide = L"keep";
    EXPECT_FALSE(storage().read("user", narrow));
    EXPECT_FALSE(storage().read("user", wide));
    EXPECT_EQ(narrow, "keep");
    EXPECT_EQ(wide, L"keep");
    EXPECT_EQ(storage().get<std::wstring>("user", L""), L"");
    EXPECT_EQ(storage().get<std::wstring>("user", L"default"), L"default");
    EXPECT_EQ(storage().get<std::string>("user", "default"), "default");
}

TEST_F(qt_settings_storage_test, empty_string_is_a_value)
{
    storage().write("narrow", std::string());
    storage().write("wide", std::wstring());

    // The order matters: the first pass reads the living storage, the second reads what reached
    // the file.
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "as written");
        // The conditional evaluates one branch, so the file is reopened on the second pass and not
        // on the first.
        qt_settings_storage* s = reopened ? &reopen() : &storage();
        std::string narrow = "x";
        std::wstring wide = L"x";
        EXPECT_TRUE(s->read("narrow", narrow));
        EXPECT_TRUE(s->read("wide", wide));
        EXPECT_EQ(narrow, "");
        EXPECT_EQ(wide, L"");
        // The key exists with an empty value, so the default is not used, not even when a wide
        // value is asked for as a narrow one.
        EXPECT_EQ(s->get<std::string>("wide", "default"), "");
    }
}

// Narrow values are UTF-8, wide values UTF-16 code units, one per wchar_t;
// each reads back as the other.
TEST_F(qt_settings_storage_test, narrow_and_wide_values_mix)
{
    const std::wstring wide = utf::from_utf16(u"caf\u00e9 \U0001F600 \u4e2d");
    const std::string utf8 = "caf\xc3\xa9 \xf0\x9f\x98\x80 \xe4\xb8\xad";
    // Nine units: four for the word, one space, two for the emoji, one space and one for the last
    // character. The same text takes 14 bytes in UTF-8, so a conversion that copied units one by
    // one would show.
    ASSERT_EQ(wide.size(), 9u); // the emoji is a surrogate pair

    storage().write("written_wide", wide);
    storage().write("written_narrow", utf8);

    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "as written");
        qt_settings_storage* s = reopened ? &reopen() : &storage();
        std::string narrow;
        EXPECT_TRUE(s->read("written_wide", narrow));
        EXPECT_EQ(narrow, utf8);
        std::wstring w;
        EXPECT_TRUE(s->read("written_narrow", w));
        EXPECT_EQ(w, wide);
        EXPECT_TRUE(s->read("written_wide", w));
        EXPECT_EQ(w, wide);
    }
}

// Texts that QSettings could take for something other than a plain string.
TEST_F(qt_settings_storage_test, values_come_back_as_written_after_reopening)
{
    // In an INI file an unquoted comma separates list items, a leading @ marks an encoded variant,
    // a semicolon begins a comment and outer spaces are dropped. The last few look like a boolean,
    // numbers or a section header and must stay text.
    const std::vector<std::string> values{
        "a, b",     "@Invalid()", "@ByteArray(abc)", "@Variant(x)", "\"quoted\"", "line\nbreak", "tab\there",
        " leading", "trailing ",  "semi;colon",      "#hash",       "=",          "back\\slash", "true",
        "1",        "-0",         "[group]",
    };
    // The index serves as the key, so that the odd characters are tested in values alone and do
    // not also have to survive as key names.
    for (std::size_t i = 0; i < values.size(); ++i)
        storage().write("values/" + std::to_string(i), values[i]);

    auto& reopened = reopen();
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        std::string read;
        EXPECT_TRUE(reopened.read("values/" + std::to_string(i), read));
        EXPECT_EQ(read, values[i]);
    }
}

TEST_F(qt_settings_storage_test, slash_keys_make_nested_groups)
{
    storage().write("editor/font", std::string("Consolas,11"));
    storage().write("ui/main_window/geometry", std::string("g"));
    storage().write("user", std::wstring(L"me@example.com"));

    QSettings& settings = reopen().get_settings();
    EXPECT_EQ(settings.childGroups(), (QStringList{"editor", "ui"}));
    EXPECT_EQ(settings.childKeys(), QStringList{"user"});
    // Lookups are relative to the open group, so it must be ended before the full key
    // "editor/font" is read below.
    settings.beginGroup("ui");
    EXPECT_EQ(settings.childGroups(), QStringList{"main_window"});
    settings.endGroup();
    EXPECT_EQ(settings.value("editor/font").toString(), "Consolas,11");
    // storage() now returns the reopened object, so this reads the nested key from the file
    // through the storage's own interface.
    EXPECT_EQ(storage().get<std::string>("ui/main_window/geometry", ""), "g");
}

TEST_F(qt_settings_storage_test, key_with_non_ascii_text)
{
    // The slashes of the file path split this key into nested groups as well, and the umlaut, the
    // Chinese character and the emoji need two, three and four bytes in UTF-8.
    const std::string key = "file_documents/C:/Users/J\xc3\xbcrgen/\xe6\x96\x87 \xf0\x9f\x98\x80.txt/chat_id";
    storage().write(key, std::string("chat-1"));
    EXPECT_EQ(reopen().get<std::string>(key, ""), "chat-1");
    // A similar key in plain ASCII must not find the value, which it could if the unusual
    // characters were dropped or simplified.
    EXPECT_EQ(storage().get<std::string>("file_documents/C:/Users/Jurgen/chat_id", "none"), "none");
}

TEST_F(qt_settings_storage_test, lists_survive_reopening)
{
    // The numbers are a negative one and one beyond 32 bits, where the limit is 2147483647; the
    // last text is empty and must not make the record count as damaged.
    const std::vector<document_storage_item> documents{
        {L"0f0e", utf::from_utf16(u"R\u00e9sum\u00e9 \U0001F600"), -42, "chat-a"},
        {L"1a2b", L"Plan", 1700000000000, ""},
    };
    // Eleven entries take the indexes to two digits, where sorting keys as text would put 10
    // before 2 and mix up the order.
    std::vector<text_action_record> actions;
    for (int i = 0; i < 11; ++i)
        actions.push_back(
            {i, L"Action " + std::to_wstring(i), L"Prompt", "", "", L"Ctrl+" + std::to_wstring(i), i % 2 == 0});
    actions[3].icon_base64 = "iVBORw0KGgo=";
    actions[3].icon_format = "png";

    write_settings_list(storage(), "document_list", documents);
    write_settings_list(storage(), "text_actions", actions);

    auto& reopened = reopen();
    EXPECT_EQ(reopened.get("document_list", std::vector<document_storage_item>{}), documents);
    EXPECT_EQ(reopened.get("text_actions", std::vector<text_action_record>{}), actions);

    // A damaged list reads as its default.
    reopened.get_settings().remove("text_actions/10/prompt");
    // The fallback differs from what was stored, so the check shows that one missing field
    // discards the whole list instead of returning the entries that are still intact.
    const std::vector<text_action_record> fallback{{1, L"f", L"p", "", "", L"", true}};
    EXPECT_EQ(reopened.get("text_actions", fallback), fallback);
}

// Removing a cached list takes its count and every entry, and nothing that only
// shares the first letters of its name; the in-memory storage of the tests must
// behave exactly as the Qt one does.
TEST_F(qt_settings_storage_test, remove_takes_the_key_and_everything_below_it)
{
    // Listed in byte order, '/' before '_' before 'i', because the remaining keys are compared as
    // sorted lists. The names differ right after "document_list", where a plain prefix match would
    // take too much.
    const std::vector<std::string> written = {
        "document_list",
        "document_list/0/name",
        "document_list/size",
        "document_list_settings/local_documents/size",
        "document_listing",
        "text_actions/0/name",
        "user",
    };
    struct row {
        std::string removed;
        std::vector<std::string> kept;
    };
    // Removing "document_list/0" takes one key and leaves the count and the key above it. The
    // empty key removes nothing here, although QSettings::remove itself would clear the whole
    // current group for it.
    const std::vector<row> rows = {
        {"document_list",
         {"document_list_settings/local_documents/size", "document_listing", "text_actions/0/name", "user"}},
        {"document_list/0",
         {"document_list", "document_list/size", "document_list_settings/local_documents/size", "document_listing",
          "text_actions/0/name", "user"}},
        {"text_actions",
         {"document_list", "document_list/0/name", "document_list/size", "document_list_settings/local_documents/size",
          "document_listing", "user"}},
        {"", written},
        {"absent", written},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("remove \"" + r.removed + "\"");
        auto& qt = reopen();
        // The rows share one file, so what the row before left behind has to go first.
        qt.get_settings().clear();
        quobit::test::in_memory_settings_storage memory;
        for (settings_storage* s : std::initializer_list<settings_storage*>{&qt, &memory}) {
            for (const auto& key : written)
                s->write(key, std::string("v"));
            s->remove(r.removed);
        }
        // The keys are compared unsorted, so the in-memory storage has to list them in the same
        // byte order.
        EXPECT_EQ(memory.keys(), r.kept);
        // Reading the file again shows that the removal was saved too. The reference qt is
        // dangling from here on.
        auto& reopened = reopen();
        std::vector<std::string> kept;
        for (const QString& key : reopened.get_settings().allKeys())
            kept.push_back(key.toStdString());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, r.kept);
    }
}

// QSettings keeps a change that it cannot write back in memory and tells only
// through its status. The storage says so once the store has tried, for a
// change through it and one straight on QSettings alike, and for each later
// change while the trouble lasts.
TEST_F(qt_settings_storage_test, a_change_that_cannot_be_written_back_is_announced)
{
    std::vector<QSettings::Status> failures;
    // The connection is declared after the vector it fills, so it is cut before the vector dies;
    // the storage itself lives on until the fixture is destroyed.
    boost::signals2::scoped_connection connection =
        storage().write_failed.connect([&](QSettings::Status status) { failures.push_back(status); });
    storage().write("kept", std::string("1"));
    // Running the event loop lets QSettings write. The successful write comes first to show that
    // the path works and that success announces nothing.
    ASSERT_TRUE(support::drain_events());
    EXPECT_TRUE(failures.empty());
    ASSERT_TRUE(QFile::exists(path()));

    // A folder in the file's place: nothing can be written there, not even by root.
    ASSERT_TRUE(QFile::remove(path()));
    // The file has to be removed before this, since no directory can be created over an existing
    // file.
    ASSERT_TRUE(QDir().mkpath(path()));
    struct row {
        const char* label;
        std::function<void()> change;
    };
    const std::vector<row> rows = {
        {"narrow", [&] { storage().write("narrow", std::string("2")); }},
        {"wide", [&] { storage().write("wide", std::wstring(L"3")); }},
        {"remove", [&] { storage().remove("kept"); }},
        {"straight on QSettings", [&] { storage().get_settings().setValue("straight", 4); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // Cleared for each row, so that the comparison below proves one announcement per change
        // and not a total.
        failures.clear();
        r.change();
        ASSERT_TRUE(support::drain_events());
        EXPECT_EQ(failures, std::vector<QSettings::Status>{QSettings::AccessError});
    }
    // Nothing is lost for this run.
    EXPECT_EQ(storage().get<std::string>("narrow", ""), "2");
    // The removal also took effect in memory, although the file could not be changed, so the
    // default comes back.
    EXPECT_EQ(storage().get<std::string>("kept", "gone"), "gone");
}

} // namespace
} // namespace quobit::ui
