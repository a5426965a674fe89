// The text action list over the HTTP cloud client and a scripted server on
// 127.0.0.1: what a failed service call leaves behind.

#include "quobit/documents/text_action_list.h"

#include "quobit/async/event_queue.h"
#include "quobit/documents/text_action_record.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/net/server_error_message.h"
#include "quobit/runtime/settings_list.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"

#include "support/in_memory_settings_storage.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quobit {
namespace {

using support::scripted_response;

// The list's settings lie below this key, with the number of entries under "text_actions/size".
const std::string cache_key = "text_actions";

// Joins the list to a real HTTP client that talks to the scripted server. Members are built in the
// order they are declared, so the queue and the HTTP client must stand before the cloud client
// made from them. The constructor's body runs after all of them, when the server can already give
// its address.
class text_action_list_over_http : public ::testing::Test {
protected:
    text_action_list_over_http() { client.set_base_url(utf8_to_wide(server.url())); }

    // Every text action route answers `response`.
    void answer_every_action_request_with(const scripted_response& response)
    {
        // The routes with an id cover id 1 only, so a test that uses them has to update or delete
        // the action with that id.
        server.on("GET", "/api/actions", response);
        server.on("POST", "/api/actions", response);
        server.on("PUT", "/api/actions/1", response);
        server.on("PUT", "/api/actions/batch", response);
        server.on("DELETE", "/api/actions/1", response);
    }

    // The stored text under the cache key, to compare before and after.
    std::map<std::string, std::string> cache_values() const
    {
        std::map<std::string, std::string> values;
        // Each key comes from the store itself, so its value is there to be dereferenced.
        for (const auto& key : settings.keys())
            values[key] = *settings.value(key);
        return values;
    }

    support::test_http_server server;
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    net::http_client http{std::make_unique<net::qt_http_client_impl>()};
    net::http_cloud_client client{http, queue};
    test::in_memory_settings_storage settings;
};

struct failure_case {
    const char* name;
    scripted_response response;
    // Empty: the server error message of the response.
    std::wstring error;
    // A delete reads no body, so only a bad status fails it.
    bool delete_fails;
};

// GoogleTest prints the parameter of a failing test through this operator; without it the struct
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const failure_case& c)
{
    return out << c.name;
}

const std::string error_body = R"({"code": "internal", "message": "Database unavailable", "details": null})";

class failed_calls : public text_action_list_over_http, public ::testing::WithParamInterface<failure_case> {};

// Starts a sync, an add, an update, a batch save and a delete before waiting for any answer, then
// checks that the failed ones changed neither the list nor its cache.
TEST_P(failed_calls, leave_list_and_cache_unchanged)
{
    const failure_case& c = GetParam();
    // The result is dereferenced unchecked, so a case with an empty error needs a response from
    // which a message can be read.
    const std::wstring expected_error =
        c.error.empty() ? *net::server_error_message({c.response.status, {}, c.response.body}) : c.error;
    answer_every_action_request_with(c.response);
    // The cache must be filled before the list is made, because the constructor reads it.
    write_settings_list(settings, cache_key,
                        std::vector<text_action_record>{{1, L"A", L"a", "aQ==", "svg", L"F1", true},
                                                        {2, L"B", L"b", "", "", L"", false}});
    const auto stored = cache_values();
    // Taken after the cache was filled, so that only writes by the list itself make a difference
    // below.
    const std::size_t writes = settings.write_count();
    text_action_list list(client, settings);
    // Kept to check later that the list still holds the very same object and not an equal copy.
    // Where the delete succeeds the pointer is not used again.
    text_action* first = list.get_actions().at(0).get();
    int changed = 0;
    list.changed.connect([&] { ++changed; });

    int done = 0;
    std::vector<std::wstring> errors;
    std::optional<async::async_result<bool>> deleted;
    // The callback of a sync gets no result, so its failure is read from is_synced further down.
    list.sync_from_server([&] { ++done; });
    auto add = list.add_action({L"C", L"c", std::nullopt, L"", true},
                               [&](const auto& result) { errors.push_back(result.error); });
    auto update = list.update_action(first, {L"A2", L"a2", std::nullopt, L"", true},
                                     [&](const auto& result) { errors.push_back(result.error); });
    auto save = list.save_actions({{L"X", L"x", std::nullopt, L"", true}},
                                  [&](const auto& result) { errors.push_back(result.error); });
    auto remove = list.delete_action(first, [&](const auto& result) { deleted = result; });
    // All five calls have to report. The three errors may arrive in any order, as they are
    // expected to be equal.
    ASSERT_TRUE(support::wait_until([&] { return done == 1 && errors.size() == 3 && deleted; }));

    EXPECT_EQ(errors, std::vector<std::wstring>(3, expected_error));
    EXPECT_FALSE(list.is_synced());
    if (c.delete_fails) {
        EXPECT_FALSE(deleted->value);
        EXPECT_EQ(deleted->error, expected_error);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(settings.write_count(), writes);
        EXPECT_EQ(cache_values(), stored);
        ASSERT_EQ(list.get_actions().size(), 2u);
        EXPECT_EQ(list.get_actions()[0].get(), first);
        EXPECT_EQ(first->get_name(), L"A");
    } else {
        // Status 200 is enough for a delete, so A goes although the body is not JSON. That
        // accounts for the single signal and for B being left alone.
        EXPECT_EQ(deleted->value, true) << "the only call that succeeded";
        EXPECT_EQ(changed, 1);
        ASSERT_EQ(list.get_actions().size(), 1u);
        EXPECT_EQ(list.get_actions()[0]->get_name(), L"B");
    }
}

// Status 500 fails all five calls. In the second case the status is fine but the body cannot be
// parsed, which fails the four calls that read it and lets the delete through.
INSTANTIATE_TEST_SUITE_P(
    text_action_list, failed_calls,
    ::testing::Values(failure_case{"server_error", {500, error_body}, L"", true},
                      failure_case{"malformed_json", {200, "<html>not json</html>"}, L"malformed JSON", false}),
    [](const ::testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

TEST_F(text_action_list_over_http, a_failed_sync_over_an_empty_cache_is_not_an_empty_service_list)
{
    server.on("GET", "/api/actions", {500, R"({"message": "down"})"});
    text_action_list list(client, settings);
    int done = 0;
    list.sync_from_server([&] { ++done; });
    ASSERT_TRUE(support::wait_until([&] { return done == 1; }));

    EXPECT_TRUE(list.get_actions().empty());
    EXPECT_FALSE(list.is_synced()) << "defaults must not replace the user's list on the service";
    // Writing here would store a size of 0, which the next start would take for a list known to be
    // empty.
    EXPECT_EQ(settings.write_count(), 0u);
}

TEST_F(text_action_list_over_http, one_bad_record_fails_the_whole_sync)
{
    // The second record has no prompt. The first is complete, but taking it alone would pass off
    // half a list as the service's.
    server.on("GET", "/api/actions", {200, R"([{"id": 1, "name": "A", "prompt": "a"}, {"id": 2, "name": "B"}])"});
    text_action_list list(client, settings);
    int done = 0;
    list.sync_from_server([&] { ++done; });
    ASSERT_TRUE(support::wait_until([&] { return done == 1; }));

    EXPECT_TRUE(list.get_actions().empty());
    EXPECT_FALSE(list.is_synced());
}

TEST_F(text_action_list_over_http, a_successful_empty_answer_is_synced)
{
    server.on("GET", "/api/actions", {200, "[]"});
    text_action_list list(client, settings);
    int done = 0;
    list.sync_from_server([&] { ++done; });
    ASSERT_TRUE(support::wait_until([&] { return done == 1; }));

    EXPECT_TRUE(list.get_actions().empty());
    EXPECT_TRUE(list.is_synced());
    // The size is written even for an empty list, which sets this cache apart from one that was
    // never filled.
    EXPECT_EQ(settings.value(cache_key + "/size"), "0");
}

} // namespace
} // namespace quobit
