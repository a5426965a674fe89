/*
 * Exercises the text action list against a fake service whose answers wait in a manual event
 * queue, so a test decides when completions run. A call goes to the fake client; once the queue is
 * run, the answer changes the list, then the settings cache, then fires the signal and at last
 * reaches the caller. The fixture shares queue, store and client between the list and the checks.
 * Lists and cached records are both turned into lines of text, so that they can be compared with
 * each other and with expected values.
 */
#include "quobit/documents/text_action_list.h"

#include "quobit/documents/text_action_record.h"
#include "quobit/net/fake_cloud_client.h"
#include "quobit/runtime/settings_list.h"
#include "quobit/runtime/string_converter.h"

#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/result_recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quobit {
namespace {

using net::cloud_client;
using nlohmann::json;
using support::result_recorder;

// Entries are stored by index below this key, as in "text_actions/0/name", next to their count in
// "text_actions/size".
const std::string cache_key = "text_actions";

// One line per action, so that a failing comparison shows every field.
std::string describe(int id, const std::wstring& name, const std::wstring& prompt, const std::string& icon_base64,
                     const std::string& icon_format, const std::wstring& shortcut, bool display_in_toolbar)
{
    // Gives for example "7 | Fix | Fix it | aWNvbg==/png | Ctrl+1 | menu only". The base64 text
    // alone decides whether there is an icon: with data but no format the field reads "aQ==/".
    return std::to_string(id) + " | " + wide_to_utf8(name) + " | " + wide_to_utf8(prompt) + " | "
        + (icon_base64.empty() ? std::string("no icon") : icon_base64 + "/" + icon_format) + " | "
        + wide_to_utf8(shortcut) + " | " + (display_in_toolbar ? "toolbar" : "menu only");
}

// A missing icon is passed on as two empty strings, the form it has in a cached record, so both
// sources give the same line.
std::string describe(const text_action& action)
{
    const auto& icon = action.get_icon();
    return describe(action.get_id(), action.get_name(), action.get_prompt(), icon ? icon->get_base64() : "",
                    icon ? icon->get_format() : "", action.get_shortcut(), action.get_display_in_toolbar());
}

// Keeps the order of the list, so comparing two results checks the order as well.
std::vector<std::string> describe(const std::vector<std::unique_ptr<text_action>>& actions)
{
    std::vector<std::string> result;
    for (const auto& action : actions)
        result.push_back(describe(*action));
    return result;
}

// The cached list as the next list would read it; none when unreadable.
std::optional<std::vector<std::string>> cached_in(const settings_storage& settings)
{
    std::vector<text_action_record> records;
    // Unreadable is kept apart from empty: a cache with a size of 0 gives an empty vector, not
    // nullopt.
    if (!read_settings_list(settings, cache_key, records))
        return std::nullopt;
    std::vector<std::string> result;
    for (const auto& r : records)
        result.push_back(
            describe(r.id, r.name, r.prompt, r.icon_base64, r.icon_format, r.shortcut, r.display_in_toolbar));
    return result;
}

// The prompt is made from the name just as info() makes it, so a record and an info of the same
// name agree in both fields. Without data the record carries JSON null.
cloud_client::user_action record(int id, std::wstring name, json data = nullptr)
{
    cloud_client::user_action result;
    result.id = id;
    result.name = name;
    result.prompt = L"Prompt of " + name;
    result.data = std::move(data);
    return result;
}

// Adds the icon to a copy of `more`. With "aQ==" and a shortcut "F1" the object holds both the
// icon and the shortcut, but no toolbar flag unless `more` brings one.
json icon_data(const std::string& base64, json more = json::object())
{
    more["icon"] = {{"base64", base64}, {"format", "svg"}};
    return more;
}

text_action_info info(std::wstring name, std::optional<text_action_icon> icon = std::nullopt,
                      std::wstring shortcut = L"", bool display_in_toolbar = true)
{
    // Must be built before the return statement, which moves the name away.
    std::wstring prompt = L"Prompt of " + name;
    return {std::move(name), std::move(prompt), std::move(icon), std::move(shortcut), display_in_toolbar};
}

class text_action_list_test : public ::testing::Test {
protected:
    // Replaces what the service holds, past the list; runs no completion.
    void set_service_actions(const std::vector<cloud_client::user_action>& records)
    {
        // The fake takes the records at once and settles each answer when it is called; only the
        // delivery waits for the queue. Records that come with an id keep it, while those with id
        // 0 are given new ones, starting at 10.
        client.update_actions_batch(records, [](const auto&) {});
    }

    // Runs everything that is pending, not just its own request, so a test should call it only
    // once its other completions may run.
    std::vector<cloud_client::user_action> service_actions()
    {
        result_recorder<std::vector<cloud_client::user_action>> actions;
        client.list_actions(actions.callback());
        queue.impl().run_pending();
        // A failed request gives an empty vector here, so it cannot be told from a service without
        // actions.
        return actions.last().value.value_or(std::vector<cloud_client::user_action>{});
    }

    std::optional<std::vector<std::string>> cached() const { return cached_in(settings); }

    // A list that has synchronised with the service holding `records`.
    std::unique_ptr<text_action_list> synced_list(const std::vector<cloud_client::user_action>& records)
    {
        set_service_actions(records);
        auto list = std::make_unique<text_action_list>(client, settings);
        list->sync_from_server({});
        // Delivers the sync before returning, so signals and writes that a test counts afterwards
        // belong to its own steps.
        queue.impl().run_pending();
        return list;
    }

    // Declared before the client, which is built from it and so has to be destroyed first.
    support::manual_event_queue queue;
    test::in_memory_settings_storage settings;
    net::fake_cloud_client client{queue};
};

// ---------------------------------------------------------------------------
// The settings cache read by the constructor

struct cache_case {
    // Used as part of the test's name, which allows only letters, digits and underscores.
    const char* name;
    std::map<std::string, std::string> stored; // under "text_actions/"
    std::vector<std::string> expected;
};

// Lets GoogleTest show the case by its name when a check fails.
std::ostream& operator<<(std::ostream& out, const cache_case& c)
{
    return out << c.name;
}

class reading_the_cache : public text_action_list_test, public ::testing::WithParamInterface<cache_case> {};

TEST_P(reading_the_cache, fills_the_list_without_a_call_a_write_or_a_signal)
{
    // The check for zero writes below relies on these plain set_value calls not being counted by
    // the store.
    for (const auto& [key, value] : GetParam().stored)
        settings.set_value(cache_key + "/" + key, value);

    text_action_list list(client, settings);

    EXPECT_EQ(describe(list.get_actions()), GetParam().expected);
    EXPECT_EQ(queue.impl().pending_count(), 0u) << "no service call";
    EXPECT_EQ(settings.write_count(), 0u);
    EXPECT_FALSE(list.is_synced()) << "a cache is not the service's list";
}

// A missing id reads as 0, a missing shortcut as empty and a missing toolbar flag as true. The
// flag counts only together with an icon: a stored "1" beside empty icon data still gives "menu
// only". One entry without a prompt empties the whole list, even though its neighbours are
// complete, and so does a missing size.
INSTANTIATE_TEST_SUITE_P(
    text_action_list, reading_the_cache,
    ::testing::Values(
        cache_case{"nothing_cached", {}, {}},
        cache_case{"every_field",
                   {{"size", "1"},
                    {"0/id", "7"},
                    {"0/name", "Fix"},
                    {"0/prompt", "Fix it"},
                    {"0/icon_base64", "aWNvbg=="},
                    {"0/icon_format", "png"},
                    {"0/shortcut", "Ctrl+1"},
                    {"0/display_in_toolbar", "0"}},
                   {"7 | Fix | Fix it | aWNvbg==/png | Ctrl+1 | menu only"}},
        cache_case{"optional_fields_missing",
                   {{"size", "1"}, {"0/name", "N"}, {"0/prompt", "P"}, {"0/icon_base64", "aQ=="}},
                   {"0 | N | P | aQ==/ |  | toolbar"}},
        cache_case{"a_flag_that_is_neither_0_nor_1_reads_as_true",
                   {{"size", "1"},
                    {"0/name", "N"},
                    {"0/prompt", "P"},
                    {"0/icon_base64", "aQ=="},
                    {"0/icon_format", "svg"},
                    {"0/display_in_toolbar", "yes"}},
                   {"0 | N | P | aQ==/svg |  | toolbar"}},
        cache_case{"no_icon_data_means_no_icon_and_no_toolbar",
                   {{"size", "1"},
                    {"0/id", "2"},
                    {"0/name", "N"},
                    {"0/prompt", "P"},
                    {"0/icon_base64", ""},
                    {"0/icon_format", "svg"},
                    {"0/display_in_toolbar", "1"}},
                   {"2 | N | P | no icon |  | menu only"}},
        cache_case{
            "an_entry_without_prompt_spoils_the_whole_cache",
            {{"size", "3"}, {"0/name", "A"}, {"0/prompt", "a"}, {"1/name", "B"}, {"2/name", "C"}, {"2/prompt", "c"}},
            {}},
        cache_case{"no_count_no_list", {{"0/name", "A"}, {"0/prompt", "a"}}, {}},
        cache_case{"entries_beyond_the_count_are_ignored",
                   {{"size", "1"}, {"0/name", "A"}, {"0/prompt", "a"}, {"1/name", "Stale"}, {"1/prompt", "s"}},
                   {"0 | A | a | no icon |  | menu only"}}),
    [](const ::testing::TestParamInfo<cache_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Synchronisation

TEST_F(text_action_list_test, a_sync_replaces_list_and_cache_and_leaves_stale_entries_unread)
{
    // Three entries are cached and the service will answer with two, so that one entry is left
    // over in the store.
    write_settings_list(settings, cache_key,
                        std::vector<text_action_record>{{1, L"A", L"a", "", "", L"", false},
                                                        {2, L"B", L"b", "", "", L"", false},
                                                        {3, L"C", L"c", "", "", L"", false}});
    set_service_actions({record(20, L"X", icon_data("eA==")), record(21, L"Y")});
    text_action_list list(client, settings);
    int done = 0;
    int changed = 0;
    list.changed.connect([&] { ++changed; });

    list.sync_from_server([&] { ++done; });
    EXPECT_EQ(done, 0) << "never inside the call";
    // Until the answer is delivered the list keeps showing what the cache held.
    EXPECT_EQ(list.get_actions().size(), 3u);
    queue.impl().run_pending();

    EXPECT_EQ(done, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(list.is_synced());
    const std::vector<std::string> expected{"20 | X | Prompt of X | eA==/svg |  | toolbar",
                                            "21 | Y | Prompt of Y | no icon |  | menu only"};
    EXPECT_EQ(describe(list.get_actions()), expected);
    EXPECT_EQ(cached(), expected);
    // The size is what retires the third entry: X and Y overwrite indexes 0 and 1, and a reader
    // stops before index 2.
    EXPECT_EQ(settings.value(cache_key + "/size"), "2");
    EXPECT_EQ(settings.value(cache_key + "/2/name"), "C") << "entries beyond the count stay in the store";
}

TEST_F(text_action_list_test, service_data_is_read_tolerantly)
{
    auto list = synced_list({
        record(1, L"Null data"),
        record(2, L"Icon without format", {{"icon", {{"base64", "aQ=="}}}, {"display_in_toolbar", true}}),
        record(3, L"Icon without flag", icon_data("aQ==")),
        record(4, L"Flag as text", icon_data("aQ==", {{"display_in_toolbar", "no"}})),
        record(5, L"Shortcut as number", icon_data("aQ==", {{"shortcut", 5}, {"display_in_toolbar", false}})),
        record(6, L"No icon, on toolbar", {{"display_in_toolbar", true}, {"shortcut", "F5"}}),
    });

    // Each field falls back by itself. In action 4 the flag is text and not a boolean, so it reads
    // as true; in action 5 the numeric shortcut is dropped while the flag beside it is still
    // honoured. Action 6 asks for the toolbar but has no icon, which leaves it in the menu only.
    const std::vector<std::string> expected{
        "1 | Null data | Prompt of Null data | no icon |  | menu only",
        "2 | Icon without format | Prompt of Icon without format | no icon |  | menu only",
        "3 | Icon without flag | Prompt of Icon without flag | aQ==/svg |  | toolbar",
        "4 | Flag as text | Prompt of Flag as text | aQ==/svg |  | toolbar",
        "5 | Shortcut as number | Prompt of Shortcut as number | aQ==/svg |  | menu only",
        "6 | No icon, on toolbar | Prompt of No icon, on toolbar | no icon | F5 | menu only",
    };
    EXPECT_EQ(describe(list->get_actions()), expected);
    EXPECT_EQ(cached(), expected);
}

TEST_F(text_action_list_test, a_second_sync_cancels_the_first)
{
    text_action_list list(client, settings);
    int first_done = 0;
    int second_done = 0;
    int changed = 0;
    list.changed.connect([&] { ++changed; });

    list.sync_from_server([&] { ++first_done; }); // answers the three canned actions
    // Changes only what the second sync will be told, as the first already has its answer waiting.
    set_service_actions({record(30, L"Only")});
    list.sync_from_server([&] { ++second_done; });
    queue.impl().run_pending();

    // The callback of the cancelled sync is dropped, not called late, so a caller must not count
    // on one call for every sync it starts.
    EXPECT_EQ(first_done, 0);
    EXPECT_EQ(second_done, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(describe(list.get_actions()),
              std::vector<std::string>{"30 | Only | Prompt of Only | no icon |  | menu only"});
}

TEST_F(text_action_list_test, an_empty_service_list_is_synced_and_empty)
{
    // Starts with an action in the cache, so an empty list at the end shows that the sync removed
    // it.
    write_settings_list(settings, cache_key, std::vector<text_action_record>{{1, L"A", L"a", "", "", L"", false}});
    auto list = synced_list({});
    EXPECT_TRUE(list->get_actions().empty());
    EXPECT_TRUE(list->is_synced());
    // An empty vector and not nullopt: the cache can be read and holds no entries.
    EXPECT_EQ(cached(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// The order of effects: list, cache, signal, caller

// One sequence of events: what the list and its cache hold when the signal
// fires and when the caller is called back.
class effect_recorder {
public:
    effect_recorder(const text_action_list& list, const settings_storage& settings) : list_(list), settings_(settings)
    {}

    // Reads the cache afresh from the store at each event and compares it with the list at that
    // moment. An event gives a line such as "changed: 3 actions, cache in step"; a cache that
    // cannot be read counts as behind.
    void record(const std::string& what)
    {
        const auto cache = cached_in(settings_);
        const bool in_step = cache && *cache == describe(list_.get_actions());
        events.push_back(what + ": " + std::to_string(list_.get_actions().size()) + " actions, cache "
                         + (in_step ? "in step" : "behind"));
    }

    template <class T>
    std::function<void(const async::async_result<T>&)> callback()
    {
        // The returned function holds a pointer to this recorder, which must therefore stay alive
        // and in place until the queue has run. A result without a value is recorded as a failure.
        return [this](const async::async_result<T>& result) { record(result.value ? "callback" : "failure"); };
    }

    std::vector<std::string> events;

private:
    // References, so the list and the settings have to outlive the recorder.
    const text_action_list& list_;
    const settings_storage& settings_;
};

TEST_F(text_action_list_test, every_success_changes_list_then_cache_then_signals_then_calls_back)
{
    auto list = synced_list({record(1, L"A"), record(2, L"B")});
    effect_recorder recorder(*list, settings);
    // Declared after the recorder that its slot uses, so the connection is cut before the recorder
    // is destroyed.
    boost::signals2::scoped_connection connection = list->changed.connect([&] { recorder.record("changed"); });
    text_action* first = list->get_actions().at(0).get();
    text_action* second = list->get_actions().at(1).get();

    list->add_action(info(L"C"), recorder.callback<text_action*>());
    // The queue is run after every call, which keeps the events of one operation together and in
    // front of the next one's.
    queue.impl().run_pending();
    list->update_action(first, info(L"A2"), recorder.callback<text_action*>());
    queue.impl().run_pending();
    list->delete_action(second, recorder.callback<bool>());
    queue.impl().run_pending();
    // Four infos, so that the size after the batch differs from the two actions left by the
    // delete.
    list->save_actions({info(L"X"), info(L"Y"), info(L"Z"), info(L"W")},
                       recorder.callback<std::vector<text_action*>>());
    queue.impl().run_pending();
    list->sync_from_server([&] { recorder.record("done"); });
    queue.impl().run_pending();

    // From two actions the add makes three, the update keeps three, the delete leaves two, the
    // batch replaces them with four, and the sync reads those four back. A signal fired before the
    // cache was written would show up as "behind".
    const std::vector<std::string> expected{
        "changed: 3 actions, cache in step", "callback: 3 actions, cache in step", // add
        "changed: 3 actions, cache in step", "callback: 3 actions, cache in step", // update
        "changed: 2 actions, cache in step", "callback: 2 actions, cache in step", // delete
        "changed: 4 actions, cache in step", "callback: 4 actions, cache in step", // batch save
        "changed: 4 actions, cache in step", "done: 4 actions, cache in step", // sync
    };
    EXPECT_EQ(recorder.events, expected);
}

// ---------------------------------------------------------------------------
// The single operations

TEST_F(text_action_list_test, add_sends_id_0_and_appends_the_service_answer)
{
    auto list = synced_list({record(1, L"A")});
    result_recorder<text_action*> added;
    list->add_action(info(L"New", std::nullopt, L"Ctrl+N", true), added.callback());
    // The answer may come only through the queue, never from inside the call.
    EXPECT_EQ(added.count(), 0u);
    queue.impl().run_pending();

    ASSERT_EQ(added.count(), 1u);
    ASSERT_TRUE(added.last().value);
    EXPECT_TRUE(added.last().error.empty());
    text_action* action = *added.last().value;
    // The caller gets a pointer to the object the list owns, not one of its own to delete.
    EXPECT_EQ(action, list->get_actions().back().get());
    EXPECT_EQ(describe(*action), "10 | New | Prompt of New | no icon | Ctrl+N | menu only")
        << "the service's id; no toolbar without an icon";

    const auto sent = service_actions().back();
    // The service is sent the flag as the user set it, true, although the list shows the action as
    // "menu only". The rule that the toolbar needs an icon applies when the data is read, so it
    // does not alter what is stored there.
    EXPECT_EQ(sent.data, json::parse(R"({"display_in_toolbar": true, "shortcut": "Ctrl+N"})"));
}

TEST_F(text_action_list_test, update_replaces_the_fields_in_place)
{
    auto list = synced_list({record(1, L"A"), record(2, L"B")});
    text_action* action = list->get_actions().at(1).get();
    result_recorder<text_action*> updated;
    list->update_action(action, info(L"B2", text_action_icon("Yg==", "png"), L"F2", true), updated.callback());
    queue.impl().run_pending();

    ASSERT_TRUE(updated.last().value);
    // The existing object is changed instead of being replaced, so pointers that others hold to it
    // stay good after an update.
    EXPECT_EQ(*updated.last().value, action);
    EXPECT_EQ(list->get_actions().at(1).get(), action);
    EXPECT_EQ(describe(*action), "2 | B2 | Prompt of B2 | Yg==/png | F2 | toolbar");
    EXPECT_EQ(service_actions().at(1).data,
              json::parse(R"({"icon": {"base64": "Yg==", "format": "png"}, "display_in_toolbar": true,
                              "shortcut": "F2"})"));
}

TEST_F(text_action_list_test, an_update_answered_for_an_action_gone_meanwhile_succeeds_with_null)
{
    auto list = synced_list({record(1, L"A")});
    text_action* action = list->get_actions().at(0).get();
    // A synchronisation that no longer finds the action completes before the update does.
    set_service_actions({});
    list->sync_from_server({});
    // Puts the action back at the service so that the update itself succeeds; the sync already
    // under way still brings an empty list.
    set_service_actions({record(1, L"A")});
    result_recorder<text_action*> updated;
    // The action is still listed at this point, as no completion has run. Once the queue has run
    // it is gone from the list, and the pointer is not used again.
    list->update_action(action, info(L"A2"), updated.callback());
    int changed = 0;
    list->changed.connect([&] { ++changed; });
    const std::size_t writes = settings.write_count();
    queue.impl().run_pending();

    ASSERT_EQ(updated.count(), 1u);
    ASSERT_TRUE(updated.last().value);
    // The result has a value, and that value is a null pointer. A caller must check both, since a
    // failure has no value at all.
    EXPECT_EQ(*updated.last().value, nullptr);
    EXPECT_TRUE(list->get_actions().empty());
    EXPECT_EQ(changed, 2) << "the sync and the update";
    // The sync alone accounts for one write, so more than one is needed to show that the update
    // wrote too.
    EXPECT_GT(settings.write_count(), writes + 1) << "the update wrote the cache too";
}

TEST_F(text_action_list_test, a_delete_of_an_id_no_longer_listed_still_writes_and_signals)
{
    auto list = synced_list({record(1, L"A"), record(2, L"B")});
    text_action* action = list->get_actions().at(0).get();
    result_recorder<bool> first, second;
    list->delete_action(action, first.callback());
    list->delete_action(action, second.callback()); // still listed when called
    int changed = 0;
    list->changed.connect([&] { ++changed; });
    queue.impl().run_pending();

    EXPECT_EQ(first.last().value, true);
    // The first completion has already removed the action, so the second finds nothing to remove
    // and still reports success and signals.
    EXPECT_EQ(second.last().value, true);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(describe(list->get_actions()), std::vector<std::string>{"2 | B | Prompt of B | no icon |  | menu only"});
    EXPECT_EQ(cached(), describe(list->get_actions()));
}

TEST_F(text_action_list_test, a_batch_save_sends_the_infos_in_order_and_hands_out_new_pointers)
{
    auto list = synced_list({record(1, L"A"), record(2, L"B")});
    result_recorder<std::vector<text_action*>> saved;
    // The batch takes the place of A and B, so pointers obtained from the list before it must not
    // be used afterwards.
    list->save_actions({info(L"Second"), info(L"First", text_action_icon("Zg==", "svg"), L"", false)},
                       saved.callback());
    queue.impl().run_pending();

    // The infos go out without ids; the service (here the fake) gives each a new one.
    const auto sent = service_actions();
    ASSERT_EQ(sent.size(), 2u);
    // The fake hands out its new ids in the order the infos arrive, so 10 and 11 show that
    // "Second" was sent first.
    EXPECT_EQ(sent[0].id, 10);
    EXPECT_EQ(sent[0].name, L"Second");
    EXPECT_EQ(sent[1].id, 11);
    EXPECT_EQ(sent[1].name, L"First");

    ASSERT_TRUE(saved.last().value);
    // Refers into the recorder's last result, so the recorder must not receive another one while
    // this is in use.
    const std::vector<text_action*>& pointers = *saved.last().value;
    ASSERT_EQ(pointers.size(), 2u);
    // The pointers follow the order of the infos, which lets a caller match them up by position.
    EXPECT_EQ(pointers[0], list->get_actions()[0].get());
    EXPECT_EQ(pointers[1], list->get_actions()[1].get());
    EXPECT_EQ(describe(*pointers[1]), "11 | First | Prompt of First | Zg==/svg |  | menu only");
    EXPECT_TRUE(list->is_synced());
}

// ---------------------------------------------------------------------------
// Comparing with edited infos

TEST_F(text_action_list_test, differs_from_compares_every_field_position_by_position)
{
    auto list = synced_list({record(1, L"A", icon_data("aQ==", {{"shortcut", "F1"}})), record(2, L"B")});
    // The flags have to match what the list made of the data: A has an icon and no flag, which
    // reads as true, while B has no data and so reads as false. The default of info(), true, would
    // make B differ.
    const std::vector<text_action_info> same{info(L"A", text_action_icon("aQ==", "svg"), L"F1", true),
                                             info(L"B", std::nullopt, L"", false)};
    EXPECT_FALSE(list->differs_from(same));

    // Applies one change to a fresh copy of `same` each time, so a result of true can come from
    // that change alone.
    auto changed = [&](auto change) {
        auto infos = same;
        change(infos);
        return list->differs_from(infos);
    };
    EXPECT_TRUE(changed([](auto& i) { std::swap(i[0], i[1]); })) << "order";
    EXPECT_TRUE(changed([](auto& i) { i.pop_back(); })) << "count";
    EXPECT_TRUE(changed([](auto& i) { i[0].name = L"a"; }));
    EXPECT_TRUE(changed([](auto& i) { i[0].prompt += L" "; }));
    EXPECT_TRUE(changed([](auto& i) { i[0].icon.reset(); }));
    // B is given an icon it did not have, the counterpart of taking A's icon away in the line
    // before.
    EXPECT_TRUE(changed([](auto& i) { i[1].icon = text_action_icon("aQ==", "svg"); }));
    EXPECT_TRUE(changed([](auto& i) { i[0].icon = text_action_icon("aQ==", "png"); }));
    EXPECT_TRUE(changed([](auto& i) { i[0].icon = text_action_icon("aR==", "svg"); }));
    EXPECT_TRUE(changed([](auto& i) { i[0].shortcut = L"F2"; }));
    EXPECT_TRUE(changed([](auto& i) { i[0].display_in_toolbar = false; }));
    // B has no icon and would not show in the toolbar either way, yet the changed flag still
    // counts as a difference.
    EXPECT_TRUE(changed([](auto& i) { i[1].display_in_toolbar = true; }));

    // Two empty lists must compare as equal, though there is no position to look at.
    const auto empty = synced_list({});
    EXPECT_FALSE(empty->differs_from({}));
}

// ---------------------------------------------------------------------------
// Lifetime

TEST_F(text_action_list_test, completions_after_the_list_is_gone_do_nothing)
{
    auto list = synced_list({record(1, L"A"), record(2, L"B")});
    text_action* first = list->get_actions().at(0).get();
    text_action* second = list->get_actions().at(1).get();
    int calls = 0;
    // One counter serves every callback and the signal, so a single stray call from any of the
    // five operations shows up.
    auto count = [&calls](const auto&) { ++calls; };
    list->changed.connect([&] { ++calls; });
    list->sync_from_server([&] { ++calls; });
    list->add_action(info(L"C"), count);
    list->update_action(first, info(L"A2"), count);
    list->delete_action(second, count);
    list->save_actions({info(L"X")}, count);
    // Taken after the setup has synchronised, which wrote the cache itself.
    const std::size_t writes = settings.write_count();

    // The list must go before the queue runs, so that all the answers arrive with nobody left to
    // take them. They may then touch neither the list nor its callbacks.
    list.reset();
    queue.impl().run_pending();

    EXPECT_EQ(calls, 0);
    // The settings outlive the list, so a completion that still wrote the cache would be seen
    // here.
    EXPECT_EQ(settings.write_count(), writes);
}

} // namespace
} // namespace quobit
