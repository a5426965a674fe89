/*
 * Tests how lists of documents and text actions are stored as flat text keys and read back.
 * write_settings_list stores a count under "<list>/size" and each record's fields under
 * "<list>/<index>/<field>"; read_settings_list follows the count and reports success, while the
 * storage's get returns the caller's default when that read fails. Most tests write a valid list,
 * change or remove one raw key, and then read again. This separates fields that a record cannot do
 * without from those that fall back to a default of their own.
 */
#include "quobit/runtime/settings_list.h"

#include "quobit/documents/document_storage_item.h"
#include "quobit/documents/text_action_record.h"

#include "support/in_memory_settings_storage.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quobit {
namespace {

using test::in_memory_settings_storage;

// Every field depends on n, so a mix-up between records shows: 3 gives "doc-3", "Document 3", time
// 1003 and "chat-3".
document_storage_item make_document(int n)
{
    return {L"doc-" + std::to_wstring(n), L"Document " + std::to_wstring(n), 1000 + n, "chat-" + std::to_string(n)};
}

// The icon and shortcut texts stay empty and the toolbar flag is true, which is also what a reader
// assumes when the flag is absent; a test of that default has to write false first.
text_action_record make_action(int n)
{
    return {n, L"Action " + std::to_wstring(n), L"Prompt " + std::to_wstring(n), "", "", L"", true};
}

// Takes a full copy of the storage so that a test can compare it as a whole, which also catches
// keys that should not be there.
std::map<std::string, std::string> stored_values(const in_memory_settings_storage& storage)
{
    std::map<std::string, std::string> result;
    for (const auto& key : storage.keys())
        result[key] = *storage.value(key);
    return result;
}

// Defaults that differ from every list the tests write, so a result equal to them shows that the
// stored list was refused.
const std::vector<document_storage_item> fallback_documents{{L"fallback", L"Fallback", 1, "c"}};
const std::vector<text_action_record> fallback_actions{{99, L"Fallback", L"p", "", "", L"", false}};

TEST(settings_list, records_round_trip_through_the_stored_text)
{
    in_memory_settings_storage storage;
    // Covers text outside ASCII, empty strings and both ends of the 64-bit range, which the
    // decimal text has to carry without loss.
    const std::vector<document_storage_item> documents{
        {utf::from_utf16(u"id-\u00e9"), utf::from_utf16(u"R\u00e9sum\u00e9 \U0001F600"), -42, "chat-1"},
        {L"b", L"", std::numeric_limits<std::int64_t>::max(), ""},
        {L"c", L"min", std::numeric_limits<std::int64_t>::min(), "x"},
    };
    // The ids are the two ends of int, and the toolbar flag appears with both values.
    const std::vector<text_action_record> actions{
        {std::numeric_limits<int>::min(), utf::from_utf16(u"\U0001F4DD Fix"), L"Fix the text", "iVBORw0KGgo=", "png",
         L"Ctrl+Shift+F", false},
        {std::numeric_limits<int>::max(), L"Plain", L"", "", "", L"", true},
    };

    write_settings_list(storage, "document_list", documents);
    write_settings_list(storage, "text_actions", actions);

    EXPECT_EQ(storage.get("document_list", fallback_documents), documents);
    EXPECT_EQ(storage.get("text_actions", fallback_actions), actions);
    // Equality after reading would also hold for another encoding that is undone symmetrically, so
    // the raw text is checked to be plain signed decimal.
    EXPECT_EQ(storage.value("document_list/0/modification_time"), "-42");
    EXPECT_EQ(storage.value("text_actions/0/id"), "-2147483648");
}

TEST(settings_list, layout_of_the_stored_keys_and_values)
{
    in_memory_settings_storage storage;
    write_settings_list(storage, "document_list", std::vector<document_storage_item>{{L"d1", L"Notes", 7, "ch"}});
    write_settings_list(
        storage, "text_actions",
        std::vector<text_action_record>{{5, L"Shorten", L"Make it short", "AAAA", "png", L"F2", false}});

    // These keys and values are what a stored settings file is read by, so changing one makes
    // existing lists unreadable or loses a field. Indices start at 0, numbers are decimal and a
    // false flag is "0".
    const std::map<std::string, std::string> expected{
        {"document_list/size", "1"},
        {"document_list/0/id", "d1"},
        {"document_list/0/name", "Notes"},
        {"document_list/0/modification_time", "7"},
        {"document_list/0/chat_id", "ch"},
        {"text_actions/size", "1"},
        {"text_actions/0/id", "5"},
        {"text_actions/0/name", "Shorten"},
        {"text_actions/0/prompt", "Make it short"},
        {"text_actions/0/icon_base64", "AAAA"},
        {"text_actions/0/icon_format", "png"},
        {"text_actions/0/shortcut", "F2"},
        {"text_actions/0/display_in_toolbar", "0"},
    };
    EXPECT_EQ(stored_values(storage), expected);
}

TEST(settings_list, empty_list_writes_only_its_count)
{
    in_memory_settings_storage storage;
    write_settings_list(storage, "document_list", std::vector<document_storage_item>{});

    // The count is written even for an empty list, because it is what distinguishes a stored empty
    // list from one that was never stored.
    EXPECT_EQ(stored_values(storage), (std::map<std::string, std::string>{{"document_list/size", "0"}}));
    std::vector<document_storage_item> out;
    EXPECT_TRUE(read_settings_list(storage, "document_list", out));
    EXPECT_TRUE(out.empty());
    // A count of 0 is a successful read, so the result is the empty list and not the fallback.
    EXPECT_TRUE(storage.get("document_list", fallback_documents).empty());
}

TEST(settings_list, shorter_list_leaves_old_entries_that_are_never_read)
{
    in_memory_settings_storage storage;
    write_settings_list(storage, "document_list",
                        std::vector<document_storage_item>{make_document(0), make_document(1), make_document(2)});
    // Writing replaces entry 0 and the count but removes nothing, so entries 1 and 2 of the longer
    // list remain in the storage.
    write_settings_list(storage, "document_list", std::vector<document_storage_item>{make_document(7)});

    EXPECT_EQ(storage.value("document_list/size"), "1");
    EXPECT_EQ(storage.value("document_list/1/id"), "doc-1");
    EXPECT_EQ(storage.value("document_list/2/id"), "doc-2");
    // The count of 1 hides the leftovers. Raising the count without writing the entries would
    // bring doc-1 back.
    EXPECT_EQ(storage.get("document_list", fallback_documents), std::vector<document_storage_item>{make_document(7)});
}

TEST(settings_list, ten_elements_use_plain_decimal_indices)
{
    in_memory_settings_storage storage;
    std::vector<text_action_record> actions;
    for (int i = 0; i < 10; ++i)
        actions.push_back(make_action(i));
    write_settings_list(storage, "text_actions", actions);

    // The count is 10 but the last index is 9, since indices start at 0; neither is padded with
    // zeros.
    EXPECT_EQ(storage.value("text_actions/size"), "10");
    EXPECT_EQ(storage.value("text_actions/9/name"), "Action 9");
    EXPECT_FALSE(storage.contains("text_actions/10/name"));
    EXPECT_EQ(storage.get("text_actions", fallback_actions), actions);
}

// A missing entry fails the whole list: the getter falls back to the whole
// default and a direct read hands back nothing of the stored list.
TEST(settings_list, missing_entry_fails_the_whole_list)
{
    in_memory_settings_storage storage;
    write_settings_list(storage, "document_list", std::vector<document_storage_item>{make_document(0)});
    // Now the count promises entry 1, which was never written.
    storage.set_value("document_list/size", "2");

    EXPECT_EQ(storage.get("document_list", fallback_documents), fallback_documents);
    EXPECT_TRUE(storage.get("document_list", std::vector<document_storage_item>{}).empty());

    std::vector<document_storage_item> out{make_document(5)};
    EXPECT_FALSE(read_settings_list(storage, "document_list", out));
    // Entry 0 was complete and readable, yet it is not appended: on failure the vector holds
    // exactly what it held before.
    EXPECT_EQ(out, std::vector<document_storage_item>{make_document(5)});
}

TEST(settings_list, read_appends_to_what_the_vector_holds)
{
    in_memory_settings_storage storage;
    write_settings_list(storage, "document_list", std::vector<document_storage_item>{make_document(1)});

    // Existing elements are kept in front, so a caller that wants only the stored list has to pass
    // an empty vector.
    std::vector<document_storage_item> out{make_document(0)};
    EXPECT_TRUE(read_settings_list(storage, "document_list", out));
    EXPECT_EQ(out, (std::vector<document_storage_item>{make_document(0), make_document(1)}));
}

TEST(settings_list, count_text)
{
    struct count_case {
        std::optional<std::string> size;
        bool read;
        std::size_t elements;
    };
    // Entry 0 exists in every case.
    const std::vector<count_case> cases{
        {std::nullopt, false, 0},
        {"0", true, 0},
        {"-0", true, 0},
        {"+1", true, 1},
        {"1", true, 1},
        {"x", false, 0},
        {"", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1.0", false, 0},
        {"0x1", false, 0},
        {"18446744073709551616", false, 0},
        // A negative count wraps round to a huge one and fails at the first missing entry.
        {"-1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.value_or("<absent>"));
        in_memory_settings_storage storage;
        // A real entry 0 is present, so a count of 1 can succeed and a failed read is due to the
        // count.
        write_settings_list(storage, "text_actions", std::vector<text_action_record>{make_action(0)});
        if (c.size)
            storage.set_value("text_actions/size", *c.size);
        else
            storage.remove("text_actions/size");

        std::vector<text_action_record> out;
        EXPECT_EQ(read_settings_list(storage, "text_actions", out), c.read);
        EXPECT_EQ(out.size(), c.elements);
        // The count is 0 or 1 in the readable cases, so the expected list is empty or holds action
        // 0. An unreadable count gives the fallback, whereas "0" gives an empty list.
        EXPECT_EQ(storage.get("text_actions", fallback_actions),
                  c.read ? std::vector<text_action_record>(c.elements, make_action(0)) : fallback_actions);
    }
}

TEST(settings_list, document_fields)
{
    // One change to a stored entry and what a read then gives; when read is false, the last two
    // values are not looked at.
    struct field_case {
        const char* suffix;
        std::optional<std::string> stored; // no value: the key is removed
        bool read;
        std::int64_t modification_time;
        std::string chat_id;
    };
    // The entry is written as make_document(3): modification time 1003, chat id "chat-3".
    const std::vector<field_case> cases{
        {"/chat_id", std::nullopt, true, 1003, ""},
        {"/chat_id", "", true, 1003, ""},
        {"/modification_time", std::nullopt, true, 0, "chat-3"},
        {"/modification_time", "abc", true, 0, "chat-3"},
        {"/modification_time", "", true, 0, "chat-3"},
        {"/modification_time", " 12", true, 0, "chat-3"},
        {"/modification_time", "12 ", true, 0, "chat-3"},
        {"/modification_time", "12345678901234567890", true, 0, "chat-3"},
        {"/modification_time", "9223372036854775808", true, 0, "chat-3"},
        {"/modification_time", "1,000", true, 0, "chat-3"},
        {"/modification_time", "+7", true, 7, "chat-3"},
        {"/modification_time", "-42", true, -42, "chat-3"},
        {"/modification_time", "9223372036854775807", true, std::numeric_limits<std::int64_t>::max(), "chat-3"},
        {"/modification_time", "-9223372036854775808", true, std::numeric_limits<std::int64_t>::min(), "chat-3"},
        {"/name", std::nullopt, false, 0, ""},
        {"/id", std::nullopt, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " = " + c.stored.value_or("<absent>"));
        in_memory_settings_storage storage;
        write_settings_list(storage, "document_list", std::vector<document_storage_item>{make_document(3)});
        // The list has one entry, so the changed key always belongs to index 0.
        const std::string key = std::string("document_list/0") + c.suffix;
        if (c.stored)
            storage.set_value(key, *c.stored);
        else
            storage.remove(key);

        const auto list = storage.get("document_list", fallback_documents);
        // A missing required field gives the whole fallback list, so there is no record whose
        // fields could be compared.
        if (!c.read) {
            EXPECT_EQ(list, fallback_documents);
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        // The id and name are checked in each readable case to show that a bad optional field does
        // not disturb its neighbours.
        EXPECT_EQ(list[0].id, L"doc-3");
        EXPECT_EQ(list[0].name, L"Document 3");
        EXPECT_EQ(list[0].modification_time, c.modification_time);
        EXPECT_EQ(list[0].chat_id, c.chat_id);
    }
}

TEST(settings_list, failed_document_read_leaves_the_record_alone)
{
    in_memory_settings_storage storage;
    write_settings_item(storage, "entry", make_document(1));
    // Name, time and chat id are still stored, so a reader that filled the record field by field
    // could leave a mixture of documents 1 and 9.
    storage.remove("entry/id");

    document_storage_item item = make_document(9);
    EXPECT_FALSE(read_settings_item(storage, "entry", item));
    EXPECT_EQ(item, make_document(9));
}

TEST(settings_list, text_action_fields)
{
    // As in the document table, the id and flag columns count only where read is true.
    struct field_case {
        const char* suffix;
        std::optional<std::string> stored;
        bool read;
        int id;
        bool display_in_toolbar;
    };
    // The entry is written as action 4 with the flag false, then one field is
    // replaced or removed. A flag that does not convert keeps the reader's
    // default, true, not the false that was written.
    const std::vector<field_case> cases{
        {"/id", std::nullopt, true, 0, false},
        {"/id", "abc", true, 0, false},
        {"/id", "", true, 0, false},
        {"/id", " 4", true, 0, false},
        {"/id", "+12", true, 12, false},
        {"/id", "2147483647", true, 2147483647, false},
        {"/id", "2147483648", true, 0, false},
        {"/id", "-2147483648", true, std::numeric_limits<int>::min(), false},
        {"/id", "-2147483649", true, 0, false},
        {"/display_in_toolbar", std::nullopt, true, 4, true},
        {"/display_in_toolbar", "true", true, 4, true},
        {"/display_in_toolbar", "false", true, 4, true},
        {"/display_in_toolbar", "yes", true, 4, true},
        {"/display_in_toolbar", "", true, 4, true},
        {"/display_in_toolbar", "2", true, 4, true},
        {"/display_in_toolbar", "10", true, 4, true},
        {"/display_in_toolbar", "-1", true, 4, true},
        {"/display_in_toolbar", " 0", true, 4, true},
        {"/display_in_toolbar", "1", true, 4, true},
        {"/display_in_toolbar", "01", true, 4, true},
        {"/display_in_toolbar", "001", true, 4, true},
        {"/display_in_toolbar", "+1", true, 4, true},
        {"/display_in_toolbar", "0", true, 4, false},
        {"/display_in_toolbar", "-0", true, 4, false},
        {"/display_in_toolbar", "+0", true, 4, false},
        {"/display_in_toolbar", "00", true, 4, false},
        {"/name", std::nullopt, false, 0, false},
        {"/prompt", std::nullopt, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " = " + c.stored.value_or("<absent>"));
        in_memory_settings_storage storage;
        text_action_record written = make_action(4);
        // Differs from the reader's default, so a true result cannot be the value written here.
        written.display_in_toolbar = false;
        write_settings_list(storage, "text_actions", std::vector<text_action_record>{written});
        const std::string key = std::string("text_actions/0") + c.suffix;
        if (c.stored)
            storage.set_value(key, *c.stored);
        else
            storage.remove(key);

        const auto list = storage.get("text_actions", fallback_actions);
        // Without a name or prompt the entire list is replaced by the fallback, not just the
        // damaged action.
        if (!c.read) {
            EXPECT_EQ(list, fallback_actions);
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].id, c.id);
        EXPECT_EQ(list[0].name, L"Action 4");
        EXPECT_EQ(list[0].prompt, L"Prompt 4");
        EXPECT_EQ(list[0].display_in_toolbar, c.display_in_toolbar);
    }
}

TEST(settings_list, text_action_without_optional_texts)
{
    in_memory_settings_storage storage;
    storage.set_value("text_actions/size", "1");
    storage.set_value("text_actions/0/name", "Name");
    // Present but empty is enough for a required text; only a missing key fails the read.
    storage.set_value("text_actions/0/prompt", "");

    const auto list = storage.get("text_actions", fallback_actions);
    // The absent fields take their defaults: id 0, empty icon and shortcut texts, and a flag of
    // true.
    EXPECT_EQ(list, (std::vector<text_action_record>{{0, L"Name", L"", "", "", L"", true}}));
}

TEST(settings_storage_get, strings_fall_back_only_when_absent)
{
    in_memory_settings_storage storage;
    // Nothing is stored yet, so each call returns the default it was given, for wide and narrow
    // strings alike.
    EXPECT_EQ(storage.get<std::wstring>("user", L""), L"");
    EXPECT_EQ(storage.get<std::wstring>("user", L"someone"), L"someone");
    EXPECT_EQ(storage.get<std::string>("file_documents/a.txt/chat_id", "none"), "none");

    // An empty text counts as a stored value, so from here on the defaults must no longer appear.
    storage.write("user", std::wstring());
    storage.write("file_documents/a.txt/chat_id", std::string());
    EXPECT_EQ(storage.get<std::wstring>("user", L"someone"), L"");
    EXPECT_EQ(storage.get<std::string>("file_documents/a.txt/chat_id", "none"), "");

    storage.write("user", std::wstring(L"me@example.com"));
    EXPECT_EQ(storage.get<std::wstring>("user", L"someone"), L"me@example.com");
    // The value was written as a wide string and is read as a narrow one: both types share the
    // same stored text.
    EXPECT_EQ(storage.get<std::string>("user", "x"), "me@example.com");
}

} // namespace
} // namespace quobit
