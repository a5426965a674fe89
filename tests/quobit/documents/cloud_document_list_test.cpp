#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/settings_list.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

using quobit::cloud_document_list;
using quobit::cloud_document_list_item;
using quobit::document_storage_item;
using item_list = std::vector<document_storage_item>;
using events_type = std::vector<std::wstring>;
template <class T>
using result = quobit::async::async_result<T>;

// Settings that put each write of the list's count among the recorded events.
class recording_settings : public quobit::test::in_memory_settings_storage {
public:
    explicit recording_settings(events_type& events) : events_(events) {}

    void write(const std::string& key, const std::string& value) override
    {
        if (key == "document_list/size")
            events_.push_back(L"cache " + std::wstring(value.begin(), value.end()));
        in_memory_settings_storage::write(key, value);
    }

private:
    events_type& events_;
};

document_storage_item doc(const std::wstring& id, const std::wstring& name = L"", std::int64_t time = 1,
                          const std::string& chat_id = "")
{
    return {id, name.empty() ? L"name " + id : name, time, chat_id};
}

class cloud_document_list_test : public ::testing::Test {
protected:
    void seed(const item_list& cached)
    {
        quobit::write_settings_list(settings, "document_list", cached);
        events.clear();
    }

    void make_list()
    {
        list = std::make_unique<support::scripted_document_list>(queue, settings, script);
        connections.emplace_back(list->item_added.connect([this](cloud_document_list_item* i) {
            EXPECT_TRUE(listed(i)) << "announced before it is listed";
            events.push_back(L"added " + i->id);
        }));
        connections.emplace_back(list->item_removed.connect([this](cloud_document_list_item* i) {
            EXPECT_TRUE(listed(i)) << "announced after it left the list";
            events.push_back(L"removed " + i->id);
        }));
        connections.emplace_back(
            list->item_changed.connect([this](cloud_document_list_item* i) { events.push_back(L"changed " + i->id); }));
        connections.emplace_back(
            list->load_failed.connect([this](const std::wstring& e) { events.push_back(L"failed " + e); }));
    }

    // A list built from the cache whose listing answered with `listed`.
    void make_listed_list(const item_list& cached, const item_list& listed_items)
    {
        seed(cached);
        make_list();
        script.answer(0, result<item_list>{{}, listed_items});
        events.clear();
    }

    bool listed(const cloud_document_list_item* item) const
    {
        const auto& items = list->get_items();
        return std::any_of(items.begin(), items.end(), [item](const auto& p) { return p.get() == item; });
    }

    item_list items() const
    {
        item_list out;
        for (const auto& i : list->get_items())
            out.push_back({i->id, i->name, i->modification_time, i->chat_id});
        return out;
    }

    item_list cache() const { return settings.get("document_list", item_list{{L"unreadable", L"", 0, ""}}); }

    cloud_document_list_item* item(std::size_t index) const { return list->get_items().at(index).get(); }

    template <class T>
    std::function<void(const result<T>&)> done(std::vector<result<T>>& results)
    {
        return [this, &results](const result<T>& r) {
            events.push_back(L"done");
            results.push_back(r);
        };
    }

    support::manual_event_queue queue;
    events_type events;
    recording_settings settings{events};
    support::storage_script script;
    std::unique_ptr<support::scripted_document_list> list;
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST_F(cloud_document_list_test, listing_merges_into_the_cached_items)
{
    struct merge_case {
        const char* what;
        item_list cached;
        item_list listed;
        events_type events;
        item_list after;
    };
    const document_storage_item a = doc(L"A"), b = doc(L"B"), c = doc(L"C");
    const std::vector<merge_case> cases = {
        {"first start", {}, {a, b}, {L"added A", L"added B", L"cache 2"}, {a, b}},
        {"one gone, one new", {a, b}, {b, c}, {L"removed A", L"added C", L"cache 2"}, {b, c}},
        {"other order", {a, b}, {b, a}, {L"cache 2"}, {a, b}},
        {"empty listing", {a, b}, {}, {L"removed A", L"removed B", L"cache 0"}, {}},
        {"renamed", {a, b}, {doc(L"A", L"new"), b}, {L"changed A", L"cache 2"}, {doc(L"A", L"new"), b}},
        {"newer", {a}, {doc(L"A", L"", 7)}, {L"changed A", L"cache 1"}, {doc(L"A", L"", 7)}},
        {"chat", {a}, {doc(L"A", L"", 1, "42")}, {L"changed A", L"cache 1"}, {doc(L"A", L"", 1, "42")}},
        {"id twice", {a}, {a, doc(L"A", L"second")}, {L"changed A", L"cache 1"}, {doc(L"A", L"second")}},
        {"new ones follow in storage order", {b}, {c, b, a}, {L"added C", L"added A", L"cache 3"}, {b, c, a}},
    };
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.what);
        settings.clear();
        seed(mc.cached);
        make_list();
        // The cache shows at once, silently.
        EXPECT_EQ(items(), mc.cached);
        EXPECT_TRUE(events.empty());
        ASSERT_EQ(script.calls().size(), 1u);
        EXPECT_EQ(script.call(0).storage, "primary");
        EXPECT_EQ(script.call(0).operation, "get_list");

        script.answer(0, result<item_list>{{}, mc.listed});
        EXPECT_EQ(events, mc.events);
        EXPECT_EQ(items(), mc.after);
        EXPECT_EQ(cache(), mc.after);

        list.reset();
        connections.clear();
        script = {};
        events.clear();
    }
}

TEST_F(cloud_document_list_test, a_listing_answered_after_the_lists_own_changes_does_not_undo_them)
{
    // The storage took the listing before the deletion, the creation and the
    // rename, whose answers came first.
    seed({doc(L"A"), doc(L"B")});
    make_list();
    auto removing = list->delete_document(item(0), {});
    script.answer(1, result<bool>{{}, true});
    auto creating = list->create(L"new", {}, {});
    script.answer(2, result<document_storage_item>{{}, doc(L"N", L"new")});
    auto renaming = list->update(item(0), L"renamed", "", {});
    script.answer(3, result<bool>{{}, true});
    events.clear();

    script.answer(0, result<item_list>{{}, item_list{doc(L"A"), doc(L"B"), doc(L"C")}});

    EXPECT_EQ(events, (events_type{L"added C", L"cache 3"}));
    EXPECT_EQ(items(), (item_list{doc(L"B", L"renamed"), doc(L"N", L"new"), doc(L"C")}));
    EXPECT_EQ(cache(), items());

    // A later change is the list's own again, whatever the listing said.
    auto again = list->delete_document(item(2), {});
    script.answer(4, result<bool>{{}, true});
    EXPECT_EQ(items(), (item_list{doc(L"B", L"renamed"), doc(L"N", L"new")}));
}

TEST_F(cloud_document_list_test, failed_listing_keeps_the_cached_items)
{
    seed({doc(L"A")});
    make_list();
    const std::size_t writes = settings.write_count();
    script.fail(0, L"no network");
    EXPECT_EQ(events, events_type{L"failed no network"});
    EXPECT_EQ(items(), item_list{doc(L"A")});
    EXPECT_EQ(settings.write_count(), writes);
}

TEST_F(cloud_document_list_test, unreadable_cache_starts_empty)
{
    settings.set_value("document_list/size", "2");
    make_list();
    EXPECT_TRUE(list->get_items().empty());
}

TEST_F(cloud_document_list_test, operations_change_the_list_then_the_cache_then_call_back)
{
    make_listed_list({}, {doc(L"A"), doc(L"B", L"", 5, "chat")});
    cloud_document_list_item* a = item(0);
    cloud_document_list_item* b = item(1);

    // create
    std::vector<result<cloud_document_list_item*>> created;
    auto h1 = list->create(L"new", {std::byte{'x'}}, done(created));
    ASSERT_EQ(script.calls().size(), 2u);
    EXPECT_EQ(script.call(1).operation, "create");
    EXPECT_EQ(script.call(1).name, L"new");
    script.answer(1, result<document_storage_item>{{}, doc(L"N", L"new")});
    EXPECT_EQ(events, (events_type{L"added N", L"cache 3", L"done"}));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].value, std::optional<cloud_document_list_item*>(item(2)));
    events.clear();

    // save: a signal, no cache write; the fields stay as listed.
    std::vector<result<bool>> saved;
    auto h2 = list->save(b, {std::byte{'y'}}, done(saved));
    EXPECT_EQ(script.call(2).operation, "save");
    EXPECT_EQ(script.call(2).id, L"B");
    EXPECT_EQ(script.call(2).name, L"name B");
    script.answer(2, result<bool>{{}, true});
    EXPECT_EQ(events, (events_type{L"changed B", L"done"}));
    EXPECT_EQ(items()[1], doc(L"B", L"", 5, "chat"));
    events.clear();

    // update: name and chat id change, id and time stay.
    std::vector<result<bool>> updated;
    auto h3 = list->update(b, L"renamed", "other", done(updated));
    EXPECT_EQ(script.call(3).item, doc(L"B", L"renamed", 5, "other"));
    EXPECT_EQ(b->name, L"name B") << "changed before the storage answered";
    script.answer(3, result<bool>{{}, true});
    EXPECT_EQ(events, (events_type{L"changed B", L"cache 3", L"done"}));
    EXPECT_EQ(items()[1], doc(L"B", L"renamed", 5, "other"));
    EXPECT_EQ(cache()[1], doc(L"B", L"renamed", 5, "other"));
    events.clear();

    // delete: announced while listed, then gone from the list and the cache.
    std::vector<result<bool>> deleted;
    auto h4 = list->delete_document(a, done(deleted));
    EXPECT_EQ(script.call(4).id, L"A");
    script.answer(4, result<bool>{{}, true});
    EXPECT_EQ(events, (events_type{L"removed A", L"cache 2", L"done"}));
    EXPECT_EQ(cache(), (item_list{doc(L"B", L"renamed", 5, "other"), doc(L"N", L"new")}));
    events.clear();

    // load: passed through.
    std::vector<result<std::vector<std::byte>>> loaded;
    auto h5 = list->load(b, done(loaded));
    EXPECT_EQ(script.call(5).id, L"B");
    script.answer(5, result<std::vector<std::byte>>{{}, std::vector<std::byte>{std::byte{'z'}}});
    EXPECT_EQ(events, events_type{L"done"});
    EXPECT_EQ(loaded[0].value, std::vector<std::byte>{std::byte{'z'}});

    for (const auto& call : script.calls()) {
        EXPECT_EQ(call.storage, "primary");
    }
}

TEST_F(cloud_document_list_test, failed_operations_change_nothing)
{
    make_listed_list({}, {doc(L"A")});
    cloud_document_list_item* a = item(0);
    std::vector<result<cloud_document_list_item*>> created;
    std::vector<result<bool>> results;
    std::vector<result<std::vector<std::byte>>> loaded;
    auto h1 = list->create(L"new", {}, done(created));
    auto h2 = list->save(a, {}, done(results));
    auto h3 = list->update(a, L"renamed", "chat", done(results));
    auto h4 = list->delete_document(a, done(results));
    auto h5 = list->load(a, done(loaded));
    for (std::size_t i = 1; i <= 5; ++i)
        script.fail(i, L"refused " + std::to_wstring(i));

    EXPECT_EQ(events, events_type(5, L"done"));
    EXPECT_EQ(created[0].error, L"refused 1");
    EXPECT_EQ(results[0].error, L"refused 2");
    EXPECT_EQ(results[1].error, L"refused 3");
    EXPECT_EQ(results[2].error, L"refused 4");
    EXPECT_EQ(loaded[0].error, L"refused 5");
    EXPECT_EQ(items(), item_list{doc(L"A")});
    EXPECT_EQ(cache(), item_list{doc(L"A")});
}

TEST_F(cloud_document_list_test, item_deleted_while_its_operations_run)
{
    make_listed_list({}, {doc(L"A"), doc(L"B")});
    cloud_document_list_item* a = item(0);
    std::vector<result<bool>> results;
    auto h1 = list->save(a, {}, done(results));
    auto h2 = list->update(a, L"renamed", "", done(results));
    auto h3 = list->delete_document(a, done(results));
    auto h4 = list->delete_document(a, done(results));
    script.answer(3, result<bool>{{}, true});
    EXPECT_EQ(events, (events_type{L"removed A", L"cache 1", L"done"}));
    events.clear();

    // A new item may be placed where the old one was; it is not the same item.
    auto h5 = list->create(L"other", {}, [](const auto&) {});
    script.answer(5, result<document_storage_item>{{}, doc(L"C")});
    events.clear();

    script.answer(1, result<bool>{{}, true});
    script.answer(2, result<bool>{{}, true});
    script.answer(4, result<bool>{{}, true});
    EXPECT_EQ(events, (events_type{L"done", L"done", L"done"}));
    EXPECT_EQ(items(), (item_list{doc(L"B"), doc(L"C")}));
    ASSERT_EQ(results.size(), 4u);
    for (const auto& r : results) {
        EXPECT_TRUE(r.value);
    }
}

// An upload sent while a deletion is under way could reach the service after
// it: the document's edits are not sent until the deletion has been answered,
// and then only if the document is still there. Other documents save as ever.
TEST_F(cloud_document_list_test, no_upload_is_sent_while_the_document_is_being_deleted)
{
    struct deletion_case {
        const char* name;
        bool deleted;
        std::wstring later_save_error; // empty: the later save reaches the storage
    };
    for (const deletion_case& c : {deletion_case{"the deletion succeeds", true, L"Document was removed"},
                                   deletion_case{"the deletion fails", false, L""}}) {
        SCOPED_TRACE(c.name);
        script = support::storage_script{};
        make_listed_list({}, {doc(L"A"), doc(L"B")});
        cloud_document_list_item* a = item(0);
        cloud_document_list_item* b = item(1);
        std::vector<result<bool>> a_saves;
        std::vector<result<bool>> b_saves;
        std::vector<result<bool>> deleted;
        auto removing = list->delete_document(a, done(deleted));
        EXPECT_TRUE(list->is_being_deleted(a));
        EXPECT_FALSE(list->is_being_deleted(b));
        const std::size_t calls = script.calls().size();

        auto save_a = list->save(a, {std::byte{'x'}}, done(a_saves));
        auto save_b = list->save(b, {std::byte{'y'}}, done(b_saves));
        queue.impl().run_pending();
        ASSERT_EQ(script.calls().size(), calls + 1) << "only B's upload reaches the storage";
        ASSERT_EQ(a_saves.size(), 1u);
        EXPECT_EQ(a_saves[0].error, cloud_document_list::deleting_error);
        EXPECT_FALSE(a_saves[0].value);

        if (c.deleted)
            script.answer(calls - 1, result<bool>{{}, true});
        else
            script.fail(calls - 1, L"Offline");
        // Only compared, never read: a deleted item is gone.
        EXPECT_EQ(list->contains(a, L"A"), !c.deleted);
        if (!c.deleted) {
            EXPECT_FALSE(list->is_being_deleted(a));
        }

        // Once answered, a save of the document goes as the list stands.
        auto again = list->save(a, {std::byte{'z'}}, done(a_saves));
        queue.impl().run_pending();
        if (c.later_save_error.empty()) {
            EXPECT_EQ(script.calls().size(), calls + 2);
        } else {
            EXPECT_EQ(script.calls().size(), calls + 1);
            ASSERT_EQ(a_saves.size(), 2u);
            EXPECT_EQ(a_saves[1].error, c.later_save_error);
        }
        list.reset();
        connections.clear();
    }
}

TEST_F(cloud_document_list_test, a_cancelled_create_or_delete_still_follows_the_storage_but_calls_nobody_back)
{
    // The caller lost interest (a second command of the same kind, say),
    // while the storage made or deleted the document all the same: the list
    // must show what the storage holds.
    make_listed_list({}, {doc(L"A"), doc(L"B")});
    std::vector<result<cloud_document_list_item*>> created;
    std::vector<result<bool>> deleted;
    auto create = list->create(L"new", {}, done(created));
    auto remove = list->delete_document(item(0), done(deleted));
    create.cancel();
    remove.cancel();
    EXPECT_TRUE(script.answer(1, result<document_storage_item>{{}, doc(L"N", L"new")}));
    EXPECT_TRUE(script.answer(2, result<bool>{{}, true}));

    EXPECT_EQ(events, (events_type{L"added N", L"cache 3", L"removed A", L"cache 2"}));
    EXPECT_EQ(items(), (item_list{doc(L"B"), doc(L"N", L"new")}));
    EXPECT_EQ(cache(), (item_list{doc(L"B"), doc(L"N", L"new")}));
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(deleted.empty());
}

TEST_F(cloud_document_list_test, operations_on_an_unlisted_item_fail_later)
{
    make_listed_list({}, {doc(L"A")});
    cloud_document_list_item stranger{L"A", L"name A", 1, ""};
    std::vector<result<bool>> results;
    std::vector<result<std::vector<std::byte>>> loaded;
    auto h1 = list->save(&stranger, {}, done(results));
    auto h2 = list->update(nullptr, L"x", "", done(results));
    auto h3 = list->delete_document(&stranger, done(results));
    auto h4 = list->load(nullptr, done(loaded));
    EXPECT_TRUE(events.empty());
    queue.impl().run_pending();
    EXPECT_EQ(events, events_type(4, L"done"));
    for (const auto& r : results) {
        EXPECT_EQ(r.error, L"Document was removed");
    }
    EXPECT_EQ(loaded[0].error, L"Document was removed");
    EXPECT_EQ(script.calls().size(), 1u) << "reached the storage";
}

TEST_F(cloud_document_list_test, destroyed_with_its_listing_and_saves_pending)
{
    make_list();
    script.answer(0, result<item_list>{{}, item_list{doc(L"A")}});
    // A second list, whose listing is still pending when it goes.
    list.reset();
    connections.clear();
    events.clear();
    script = {};
    seed({doc(L"A")});
    make_list();
    std::vector<result<bool>> results;
    std::vector<result<cloud_document_list_item*>> created;
    auto h1 = list->save(item(0), {}, done(results));
    h1.release();
    auto h2 = list->create(L"new", {}, done(created));
    h2.release();

    list.reset();
    EXPECT_TRUE(*script.call(0).cancelled);
    EXPECT_EQ(script.destroyed(), (std::vector<std::string>{"secondary", "primary"}));
    EXPECT_FALSE(script.answer(0, result<item_list>{{}, item_list{}}));
    script.answer(1, result<bool>{{}, true});
    script.answer(2, result<document_storage_item>{{}, doc(L"N")});

    // No signal; the callers still hear the outcome.
    EXPECT_EQ(events, (events_type{L"done", L"done"}));
    EXPECT_TRUE(results[0].value);
    EXPECT_FALSE(created[0].value);
}

} // namespace
