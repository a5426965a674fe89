/*
 * Checks how a file-backed document storage keeps its two halves, the files in a folder and the
 * index in the settings, in step through create, save, load, update and delete. The fixture hands
 * the storage a temporary folder, in-memory settings and a queue that a test drains by hand. A
 * test therefore calls an operation, looks at what the call itself left behind, then runs the
 * pending events and reads the recorded completion. Write failures are forced with a file size
 * limit, and write counts show whether the index was touched. The last tests cover cancelled
 * handles and a storage destroyed before its completions run.
 */
#include "quobit/documents/filesystem_document_storage.h"

#include "quobit/runtime/settings_list.h"

#include "support/file_size_limit.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/result_recorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quobit {
namespace {

namespace fs = std::filesystem;
using support::result_recorder;
using content_type = document_storage::content_type;

// Root of the index in the settings. The list size and the fields of each entry live in keys below
// it, such as "/size" and "/0/id".
const std::string index_key = "document_list_settings/local_documents";
// Both ids have the form is_valid_id accepts, so a test that uses them gets past the id check and
// reaches the behaviour it is about.
const std::wstring known_id = L"0b2f6c1e-8d3a-4f5b-9c7d-1a2b3c4d5e6f";
const std::wstring other_id = L"7e1d2c3b-4a59-4867-a5b4-c3d2e1f0a9b8";

// Goes by the string's size, so embedded zero bytes are kept. A negative char wraps to its
// unsigned byte, so '\xff' becomes 0xff.
content_type bytes(const std::string& text)
{
    content_type result(text.size());
    std::transform(text.begin(), text.end(), result.begin(), [](char c) { return static_cast<std::byte>(c); });
    return result;
}

// Cuts each wide character down to one char, which is faithful only for ASCII. The well-formed ids
// used as file names meet that.
std::string narrow(const std::wstring& ascii)
{
    return std::string(ascii.begin(), ascii.end());
}

// Google Test builds a new fixture object for each test, so folder, settings and queue start out
// fresh. Cases looped over inside one test share them.
class filesystem_document_storage_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable path.
        ASSERT_TRUE(temp.isValid());
        root = fs::path(temp.path().toStdString());
        // Only the path is formed here. Neither "data" nor "local" exists yet, which lets tests
        // see whether the storage creates them and when.
        folder = root / "data" / "local";
    }

    // The storage reads its index while it is constructed, so settings have to be in place before
    // this call. Calling it again over the same settings acts as a restart of the program.
    std::unique_ptr<filesystem_document_storage> make_storage()
    {
        return std::make_unique<filesystem_document_storage>(folder, settings, queue, index_key);
    }

    // A storage whose index holds `items`, as an earlier run left it.
    std::unique_ptr<filesystem_document_storage> make_storage(const std::vector<document_storage_item>& items)
    {
        write_settings_list(settings, index_key, items);
        return make_storage();
    }

    void put_file(const std::wstring& id, const std::string& content)
    {
        // Tests may call this before the storage has made its folder. Existing folders are no
        // error.
        fs::create_directories(folder);
        // The stream is a temporary that closes at the end of the statement, so the content is on
        // disk before the storage looks for it. Binary mode keeps line ends as given.
        std::ofstream(folder / narrow(id), std::ios::binary) << content;
    }

    // A file that cannot be opened gives nullopt and an empty file gives "", so a comparison with
    // "" also proves that the file exists.
    std::optional<std::string> file_content(const std::wstring& id) const
    {
        std::ifstream in(folder / narrow(id), std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Reads the settings directly, past the storage object, to show what a later run would find.
    std::vector<document_storage_item> stored_index() const
    {
        // The fallback has one odd entry, so an index that cannot be read does not pass for an
        // empty one.
        return settings.get(index_key, std::vector<document_storage_item>{{L"unreadable", L"", 0, ""}});
    }

    // Drains the whole queue, so completions queued earlier run here too. An empty result stands
    // for an empty list as well as for a missing, repeated or failed completion.
    std::vector<document_storage_item> listed(filesystem_document_storage& storage)
    {
        result_recorder<std::vector<document_storage_item>> list;
        storage.get_list(list.callback());
        queue.impl().run_pending();
        return list.count() == 1 && list.last().value ? *list.last().value : std::vector<document_storage_item>{};
    }

    // Removes the folder tree when destroyed. It is declared first and so destroyed last, after
    // the settings and the queue.
    QTemporaryDir temp;
    fs::path root;
    fs::path folder;
    test::in_memory_settings_storage settings;
    support::manual_event_queue queue;
};

// ---------------------------------------------------------------------------
// The index read at construction

TEST_F(filesystem_document_storage_test, index_is_read_whole_or_not_at_all)
{
    // The second entry has time 0 and an empty chat id, which must read back as real values and
    // not count as missing.
    const std::vector<document_storage_item> items{{known_id, L"One", 5, "chat-1"}, {other_id, L"Two", 0, ""}};

    EXPECT_TRUE(listed(*make_storage()).empty()) << "no key";

    EXPECT_EQ(listed(*make_storage(items)), items);

    // Entries are numbered from 0, so this damages only the second one. The first is still
    // complete, yet the list must come back empty and not shortened to one entry.
    settings.remove(index_key + "/1/name");
    EXPECT_TRUE(listed(*make_storage()).empty()) << "the second entry lacks a value";
    EXPECT_FALSE(fs::exists(root / "data")) << "construction touches no folder";
}

// ---------------------------------------------------------------------------
// create

TEST_F(filesystem_document_storage_test, create_writes_the_index_entry_and_the_file_named_by_a_new_uuid)
{
    auto storage = make_storage();
    result_recorder<document_storage_item> created;
    // The "\r\n" would show up as a changed byte sequence if the file were written in text mode.
    storage->create(L"Notes", bytes("hello\r\nworld"), created.callback());

    EXPECT_EQ(created.count(), 0u) << "never inside the call";
    ASSERT_EQ(stored_index().size(), 1u) << "the index holds the entry before the completion";
    queue.impl().run_pending();

    ASSERT_EQ(created.count(), 1u);
    ASSERT_TRUE(created.last().value);
    EXPECT_TRUE(created.last().error.empty());
    const document_storage_item item = *created.last().value;
    EXPECT_EQ(item.name, L"Notes");
    EXPECT_EQ(item.modification_time, 0);
    EXPECT_EQ(item.chat_id, "");
    EXPECT_TRUE(filesystem_document_storage::is_valid_id(item.id));

    EXPECT_EQ(file_content(item.id), "hello\r\nworld") << "bytes are written unchanged";
    // Fixes the stored layout as raw text: the size, then number and field name for each entry. An
    // index left by an earlier run depends on these exact keys.
    EXPECT_EQ(settings.value(index_key + "/size"), "1");
    EXPECT_EQ(settings.value(index_key + "/0/id"), narrow(item.id));
    EXPECT_EQ(settings.value(index_key + "/0/name"), "Notes");
    EXPECT_EQ(settings.value(index_key + "/0/modification_time"), "0");
    EXPECT_EQ(settings.value(index_key + "/0/chat_id"), "");
    EXPECT_EQ(listed(*storage), std::vector<document_storage_item>{item});
}

TEST_F(filesystem_document_storage_test, created_ids_are_distinct_random_version_4_uuids)
{
    auto storage = make_storage();
    result_recorder<document_storage_item> created;
    // All eight calls are made before the queue runs, so ids must differ even while no earlier
    // create has completed.
    for (int i = 0; i < 8; ++i)
        storage->create(L"n", {}, created.callback());
    queue.impl().run_pending();

    std::set<std::wstring> ids;
    for (const auto& result : created.results) {
        ASSERT_TRUE(result.value);
        const std::wstring& id = result.value->id;
        SCOPED_TRACE(narrow(id));
        EXPECT_TRUE(filesystem_document_storage::is_valid_id(id)) << "8-4-4-4-12 lower-case hexadecimal digits";
        // The groups are 8-4-4-4-12 digits with dashes at 8, 13, 18 and 23. Index 14 thus starts
        // the third group and index 19 the fourth.
        EXPECT_EQ(id[14], L'4') << "version";
        // The variant takes the top two bits, binary 10, of this digit, which leaves 8, 9, a and
        // b.
        EXPECT_NE(std::wstring(L"89ab").find(id[19]), std::wstring::npos) << "variant";
        ids.insert(id);
    }
    // The set drops duplicates, so eight ids remain only if none was repeated.
    EXPECT_EQ(ids.size(), 8u);
}

TEST_F(filesystem_document_storage_test, empty_content_is_an_empty_file_and_loads_as_empty)
{
    auto storage = make_storage();
    result_recorder<document_storage_item> created;
    storage->create(L"Empty", {}, created.callback());
    queue.impl().run_pending();
    ASSERT_TRUE(created.last().value);
    EXPECT_EQ(file_content(created.last().value->id), "");

    result_recorder<content_type> loaded;
    storage->load(created.last().value->id, loaded.callback());
    queue.impl().run_pending();
    // An empty document is a present value with no bytes. A missing value would mean that the load
    // failed.
    ASSERT_TRUE(loaded.last().value);
    EXPECT_TRUE(loaded.last().value->empty());
    EXPECT_TRUE(loaded.last().error.empty());
}

TEST_F(filesystem_document_storage_test, a_failed_create_removes_its_index_entry_in_the_completion)
{
    auto storage = make_storage({{known_id, L"Kept", 3, "c"}});
    result_recorder<document_storage_item> created;
    {
        // The limit ends with this block, before the queue runs. The completion still reports the
        // failure, because create writes the file inside the call: 20 bytes against a limit of 4.
        support::file_size_limit limit(4);
        if (!limit.active())
            GTEST_SKIP() << "no file size limit on this platform";
        storage->create(L"Too big", bytes("more than four bytes"), created.callback());
    }
    EXPECT_EQ(stored_index().size(), 2u) << "the entry stays until the completion runs";
    queue.impl().run_pending();

    ASSERT_EQ(created.count(), 1u);
    EXPECT_FALSE(created.last().value);
    EXPECT_EQ(created.last().error, L"failed to write document file");
    const std::vector<document_storage_item> kept{{known_id, L"Kept", 3, "c"}};
    EXPECT_EQ(stored_index(), kept);
    EXPECT_EQ(listed(*storage), kept);
    // The iterator throws if the folder is missing, so a count of 0 also shows that create had
    // made the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0)
        << "no file and no temporary file is left behind";
}

TEST_F(filesystem_document_storage_test, a_create_whose_folder_cannot_be_made_reports_the_system_error)
{
    fs::create_directories(root / "data");
    // A regular file now has the folder's name, so the directory cannot be created. The message
    // comes from the system and varies, hence the check only for some text.
    std::ofstream(root / "data" / "local") << "a file where the folder should be";
    auto storage = make_storage();
    result_recorder<document_storage_item> created;
    storage->create(L"Doc", bytes("x"), created.callback());
    queue.impl().run_pending();

    ASSERT_EQ(created.count(), 1u);
    EXPECT_FALSE(created.last().value);
    EXPECT_FALSE(created.last().error.empty());
    EXPECT_TRUE(stored_index().empty());
}

// Replaces the id source with one that throws, to reach a failure that comes before the index or
// the disk is touched.
class failing_random_source_storage : public filesystem_document_storage {
public:
    using filesystem_document_storage::filesystem_document_storage;

protected:
    std::wstring make_id() override { throw std::runtime_error("random source unavailable"); }
};

TEST_F(filesystem_document_storage_test, a_failing_random_source_is_reported_through_the_completion)
{
    failing_random_source_storage storage(folder, settings, queue, index_key);
    result_recorder<document_storage_item> created;
    // The exception must not leave create. Its what() text arrives as the error of the completion,
    // which is queued like the others.
    EXPECT_NO_THROW(storage.create(L"Doc", bytes("x"), created.callback()));
    EXPECT_EQ(created.count(), 0u);
    queue.impl().run_pending();

    ASSERT_EQ(created.count(), 1u);
    EXPECT_FALSE(created.last().value);
    EXPECT_EQ(created.last().error, L"random source unavailable");
    // The id is needed before an entry can be written, so here there is nothing to take back,
    // unlike a create that fails while writing its file.
    EXPECT_FALSE(settings.contains(index_key + "/size")) << "no entry was written";
    EXPECT_FALSE(fs::exists(folder));
}

// ---------------------------------------------------------------------------
// save

TEST_F(filesystem_document_storage_test, save_writes_the_file_and_leaves_the_index_alone)
{
    const std::vector<document_storage_item> items{{known_id, L"Name", 77, "chat"}};
    auto storage = make_storage(items);
    // Taken after make_storage, which writes the index itself. Only writes made by the storage's
    // operations count from here on.
    const std::size_t writes = settings.write_count();

    struct save_case {
        std::wstring id;
        std::string content;
    };
    // The cases run in order on the same folder and build on each other. After the long second
    // content, "3rd" would show a leftover tail if the file were overwritten without being cut.
    const save_case cases[] = {
        {known_id, "first"}, // an indexed id, no file yet
        {known_id, "second, longer content"}, // replaces the whole earlier content
        {known_id, "3rd"}, // ... also when shorter
        {other_id, "not indexed"}, // no entry: written all the same, never listed
    };
    for (const auto& c : cases) {
        result_recorder<bool> saved;
        // The name differs from the indexed "Name" on purpose, so the list check after the loop
        // would reveal a save that renames.
        storage->save(c.id, L"Another name", bytes(c.content), saved.callback());
        queue.impl().run_pending();
        ASSERT_EQ(saved.count(), 1u);
        EXPECT_EQ(saved.last().value, true);
        EXPECT_TRUE(saved.last().error.empty());
        EXPECT_EQ(file_content(c.id), c.content);
    }
    EXPECT_EQ(settings.write_count(), writes) << "save never touches the index";
    EXPECT_EQ(listed(*storage), items) << "name and modification time unchanged; the unindexed file is not listed";
}

TEST_F(filesystem_document_storage_test, a_failed_save_leaves_the_earlier_content)
{
    auto storage = make_storage({{known_id, L"Doc", 0, ""}});
    // Written before the limit is set, since its 19 bytes would themselves exceed the limit of 8.
    put_file(known_id, "the earlier content");
    result_recorder<bool> saved;
    {
        support::file_size_limit limit(8);
        if (!limit.active())
            GTEST_SKIP() << "no file size limit on this platform";
        // The content is far over the limit, so the write must fail. The old text survives because
        // the new content goes to a temporary file and does not overwrite the document in place.
        storage->save(known_id, L"Doc", bytes(std::string(100000, 'x')), saved.callback());
    }
    queue.impl().run_pending();

    ASSERT_EQ(saved.count(), 1u);
    EXPECT_FALSE(saved.last().value);
    EXPECT_EQ(saved.last().error, L"failed to write document file");
    EXPECT_EQ(file_content(known_id), "the earlier content");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "the temporary file is gone";
}

// ---------------------------------------------------------------------------
// load

TEST_F(filesystem_document_storage_test, load_delivers_the_whole_file_or_an_error)
{
    auto storage = make_storage({{known_id, L"Indexed, no file", 0, ""}});
    // The explicit length is needed because the text begins with a zero byte, where the
    // one-argument constructor would stop. The space after \x80 ends the escape, as the following
    // "e" would otherwise be read as a hexadecimal digit.
    const std::string binary("\0\x01\xff\r\n\x80 end", 9);
    put_file(other_id, binary); // a file without an entry still loads

    // A case without content expects a failure: no value, and the given error text.
    struct load_case {
        std::wstring id;
        std::optional<std::string> content;
        std::wstring error;
    };
    const load_case cases[] = {
        {other_id, binary, L""},
        {known_id, std::nullopt, L"failed to open document file"},
    };
    for (const auto& c : cases) {
        result_recorder<content_type> loaded;
        storage->load(c.id, loaded.callback());
        queue.impl().run_pending();
        ASSERT_EQ(loaded.count(), 1u);
        EXPECT_EQ(loaded.last().error, c.error);
        if (c.content) {
            EXPECT_EQ(loaded.last().value, bytes(*c.content));
        } else {
            EXPECT_FALSE(loaded.last().value);
        }
    }
    EXPECT_FALSE(fs::exists(folder / narrow(known_id))) << "load creates nothing";
}

// ---------------------------------------------------------------------------
// update

TEST_F(filesystem_document_storage_test, update_replaces_all_four_fields_of_a_known_entry)
{
    auto storage = make_storage({{known_id, L"Old", 0, ""}, {other_id, L"Other", 1, "x"}});
    // The time is negative and beyond 32 bits, so it survives the trip through the settings only
    // if sign and full width are kept.
    const document_storage_item changed{known_id, L"New name", -123456789012345, "chat-9"};

    result_recorder<std::vector<document_storage_item>> before;
    storage->get_list(before.callback()); // delivered after the update, with the values of its call
    result_recorder<bool> updated;
    storage->update(changed, updated.callback());
    queue.impl().run_pending();

    ASSERT_EQ(updated.count(), 1u);
    EXPECT_EQ(updated.last().value, true);
    // The changed entry keeps its place at the front. An update that removed and appended it would
    // give the reverse order.
    const std::vector<document_storage_item> expected{changed, {other_id, L"Other", 1, "x"}};
    EXPECT_EQ(stored_index(), expected);
    EXPECT_EQ(listed(*storage), expected);
    ASSERT_TRUE(before.last().value);
    EXPECT_EQ(before.last().value->at(0).name, L"Old");
}

TEST_F(filesystem_document_storage_test, update_of_an_unknown_id_fails_later_and_writes_nothing)
{
    auto storage = make_storage({{known_id, L"Doc", 0, ""}});
    const std::size_t writes = settings.write_count();
    result_recorder<bool> updated;
    // The id is well formed but not in the index, so it passes the form check and fails in the
    // lookup, with a different error from that of a malformed id.
    storage->update({other_id, L"x", 1, "c"}, updated.callback());
    EXPECT_EQ(updated.count(), 0u);
    queue.impl().run_pending();

    ASSERT_EQ(updated.count(), 1u);
    EXPECT_FALSE(updated.last().value);
    EXPECT_EQ(updated.last().error, L"document is not found");
    EXPECT_EQ(settings.write_count(), writes);
}

// ---------------------------------------------------------------------------
// delete_document

TEST_F(filesystem_document_storage_test, delete_removes_file_and_entry_whichever_exists)
{
    struct delete_case {
        const char* name;
        bool indexed;
        bool file;
    };
    const delete_case cases[] = {
        {"entry and file", true, true},
        {"entry without file", true, false},
        {"file without entry", false, true},
        {"neither", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings and folder outlast one pass of the loop, so both are cleared to keep a case
        // from seeing the file or index of the one before.
        settings.clear();
        fs::remove_all(folder);
        const document_storage_item kept{other_id, L"Kept", 0, ""};
        std::vector<document_storage_item> items{kept};
        if (c.indexed)
            items.insert(items.begin(), {known_id, L"Doomed", 0, ""});
        auto storage = make_storage(items);
        if (c.file)
            put_file(known_id, "content");
        const std::size_t writes = settings.write_count();

        result_recorder<bool> deleted;
        storage->delete_document(known_id, deleted.callback());
        queue.impl().run_pending();

        ASSERT_EQ(deleted.count(), 1u);
        // Success means that the document is gone afterwards, so deleting one that never existed
        // succeeds as well.
        EXPECT_EQ(deleted.last().value, true);
        EXPECT_FALSE(fs::exists(folder / narrow(known_id)));
        EXPECT_EQ(stored_index(), std::vector<document_storage_item>{kept});
        EXPECT_GT(settings.write_count(), writes) << "the index is rewritten even when unchanged";
    }
}

TEST_F(filesystem_document_storage_test, a_file_that_cannot_be_removed_keeps_its_entry)
{
    const std::vector<document_storage_item> items{{known_id, L"Doc", 0, ""}};
    auto storage = make_storage(items);
    fs::create_directories(folder / narrow(known_id) / "inside"); // a non-empty folder cannot be removed as a file
    const std::size_t writes = settings.write_count();

    result_recorder<bool> deleted;
    storage->delete_document(known_id, deleted.callback());
    queue.impl().run_pending();

    ASSERT_EQ(deleted.count(), 1u);
    EXPECT_FALSE(deleted.last().value);
    EXPECT_FALSE(deleted.last().error.empty());
    // The file has to go first. If that fails the index is not rewritten, and the document stays
    // listed instead of leaving an orphan on disk.
    EXPECT_EQ(settings.write_count(), writes);
    EXPECT_EQ(listed(*storage), items);
}

// ---------------------------------------------------------------------------
// Ids that are not of the storage's own form never reach the file system

TEST_F(filesystem_document_storage_test, ids_of_any_other_form_are_refused_without_touching_a_file)
{
    // The target lies in "data", the parent of the storage folder, so "../victim" joined to
    // "data/local" would land exactly on it.
    const std::string outside = (root / "data" / "victim").string();
    // Joining an absolute path to a folder with fs::path discards the folder, so this id needs no
    // ".." to point outside.
    const std::wstring sibling(outside.begin(), outside.end());
    // Several entries are exactly 36 characters long, so a length check alone would let them
    // through; the one with the moved dash has groups of 12-4-4-13. In the last, U+0666 cut to one
    // byte is 0x66, the letter "f", so narrowing before checking would turn it into known_id.
    const std::wstring ids[] = {
        L"",
        L"../victim",
        L"../../data/victim",
        sibling, // absolute path
        L"0B2F6C1E-8D3A-4F5B-9C7D-1A2B3C4D5E6F", // upper case
        L"{0b2f6c1e-8d3a-4f5b-9c7d-1a2b3c4d5e6f}",
        L"0b2f6c1e-8d3a-4f5b-9c7d-1a2b3c4d5e6", // 35 characters
        L"0b2f6c1e-8d3a-4f5b-9c7d-1a2b3c4d5e6f0", // 37 characters
        L"0b2f6c1e8d3a-4f5b-9c7d-1a2b3c4d5e6f0", // a dash moved
        L"0b2f6c1e-8d3a-4f5b-9c7d-1a2b3c4d5e/f",
        L"0b2f6c1e-8d3a-4f5b-9c7d-1a2b3c4d5e6g",
        L"0b2f6c1e-8d3a-4f5b-9c7d-1a2b3c4d5e6\u0666", // a non-ASCII digit
    };
    // The index itself holds a malformed id here, so being listed in the settings must not make an
    // id acceptable.
    auto storage = make_storage({{L"../victim", L"Planted", 0, ""}});
    fs::create_directories(folder);
    std::ofstream(root / "data" / "victim") << "outside";
    const std::size_t writes = settings.write_count();

    for (const auto& id : ids) {
        SCOPED_TRACE(std::string(id.begin(), id.end()));
        EXPECT_FALSE(filesystem_document_storage::is_valid_id(id));
        result_recorder<bool> saved, deleted, updated;
        result_recorder<content_type> loaded;
        storage->save(id, L"n", bytes("overwritten"), saved.callback());
        storage->load(id, loaded.callback());
        storage->delete_document(id, deleted.callback());
        storage->update({id, L"n", 0, ""}, updated.callback());
        // Refusals follow the same rule as other results: they are queued and do not arrive during
        // the call.
        EXPECT_EQ(saved.count() + loaded.count() + deleted.count() + updated.count(), 0u);
        queue.impl().run_pending();
        for (const auto* error :
             {&saved.last().error, &loaded.last().error, &deleted.last().error, &updated.last().error})
            EXPECT_EQ(*error, L"invalid document id");
        EXPECT_FALSE(saved.last().value || loaded.last().value || deleted.last().value || updated.last().value);
    }
    std::ifstream victim(root / "data" / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "outside");
    // The folder was created above, so it can be iterated, and a count of 0 shows that no refused
    // save left a file in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
    EXPECT_EQ(settings.write_count(), writes);
}

TEST_F(filesystem_document_storage_test, valid_ids_are_the_lower_case_uuid_form)
{
    EXPECT_TRUE(filesystem_document_storage::is_valid_id(known_id));
    // Only the form is checked, not version or variant: this id has 0 where created ids have 4 and
    // is still valid.
    EXPECT_TRUE(filesystem_document_storage::is_valid_id(L"00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(filesystem_document_storage::is_valid_id(L"ffffffff-ffff-ffff-ffff-ffffffffffff"));
}

// ---------------------------------------------------------------------------
// The completion contract

TEST_F(filesystem_document_storage_test, cancelling_suppresses_only_the_completion)
{
    auto storage = make_storage({{known_id, L"Doc", 0, ""}});
    result_recorder<bool> saved;
    // By the time cancel is called, save has returned. The handle withdraws the callback, while
    // the file is written all the same.
    storage->save(known_id, L"Doc", bytes("written"), saved.callback()).cancel();
    result_recorder<bool> updated;
    storage->update({known_id, L"Renamed", 0, ""}, updated.callback()).cancel();
    result_recorder<content_type> dropped;
    storage->load(known_id, dropped.callback()); // handle dropped at once: still called
    queue.impl().run_pending();

    EXPECT_EQ(saved.count(), 0u);
    EXPECT_EQ(updated.count(), 0u);
    EXPECT_EQ(file_content(known_id), "written");
    EXPECT_EQ(stored_index().at(0).name, L"Renamed");
    ASSERT_EQ(dropped.count(), 1u);
    // The load was called after the cancelled save and returns its bytes, which shows that the
    // save had taken effect by then.
    EXPECT_EQ(dropped.last().value, bytes("written"));
}

TEST_F(filesystem_document_storage_test, a_cancelled_failed_create_keeps_its_entry)
{
    auto storage = make_storage();
    result_recorder<document_storage_item> created;
    {
        support::file_size_limit limit(4);
        if (!limit.active())
            GTEST_SKIP() << "no file size limit on this platform";
        // Taking back the entry is part of the completion, so cancelling skips that along with the
        // callback, and the entry written by the call stays in the index.
        storage->create(L"Too big", bytes("more than four bytes"), created.callback()).cancel();
    }
    queue.impl().run_pending();
    EXPECT_EQ(created.count(), 0u);
    EXPECT_EQ(stored_index().size(), 1u);
}

TEST_F(filesystem_document_storage_test, completions_still_run_after_the_storage_is_destroyed)
{
    auto storage = make_storage({{known_id, L"Doc", 0, ""}});
    put_file(known_id, "content");
    result_recorder<bool> saved, deleted, updated;
    result_recorder<content_type> loaded;
    result_recorder<std::vector<document_storage_item>> list;
    result_recorder<document_storage_item> created, failed;
    // Load comes first, before the save and the delete of the same document. It must still deliver
    // "content", so the bytes are read during the call and not when the completion runs.
    storage->load(known_id, loaded.callback());
    storage->save(known_id, L"Doc", bytes("new"), saved.callback());
    storage->update({known_id, L"Renamed", 1, ""}, updated.callback());
    storage->get_list(list.callback());
    storage->create(L"Created", bytes("c"), created.callback());
    {
        support::file_size_limit limit(4);
        if (!limit.active())
            GTEST_SKIP() << "no file size limit on this platform";
        storage->create(L"Failed", bytes("more than four bytes"), failed.callback());
    }
    storage->delete_document(known_id, deleted.callback());
    // Taken after the last call and before the queue runs, so it still includes the entry of the
    // failed create, which a living storage would remove in the completion.
    const auto index_before = stored_index();

    // The completions are still queued at this point. They must carry their results themselves and
    // may not reach into the destroyed storage.
    storage.reset();
    queue.impl().run_pending();

    for (std::size_t count : {saved.count(), deleted.count(), updated.count(), loaded.count(), list.count(),
                              created.count(), failed.count()})
        EXPECT_EQ(count, 1u);
    EXPECT_EQ(loaded.last().value, bytes("content"));
    EXPECT_TRUE(created.last().value);
    EXPECT_EQ(failed.last().error, L"failed to write document file");
    EXPECT_EQ(stored_index(), index_before) << "a gone storage cleans up nothing";
}

} // namespace
} // namespace quobit
