// A text agent over the cloud back-end, end to end: a real text document, the
// cloud agent back-end, the HTTP cloud client, the HTTP client with its Qt
// transport, the Qt event queue, and a scripted server on 127.0.0.1 standing in
// for the cloud service.

#include "quobit/ai/agent.h"
#include "quobit/ai/cloud/cloud_agent_impl.h"
#include "quobit/async/event_queue.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/call_pairing.h"
#include "support/test_http_server.h"
#include "support/text_agent_views.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quobit::text {
namespace {

using support::changes_of;
using support::log_lines;
using support::scripted_response;
using support::shown_change;

// The chat id in this path has to be the one that make_agent gives the back-end, because the
// scripted replies are registered under this path and the recorded targets are compared with it.
const std::string tools_path = "/api/chat/chat-7/message/tools";

// Goes through QString because toStdString yields UTF-8, the encoding in which nlohmann::json
// holds the strings this is compared with.
std::string narrow(const std::wstring& text)
{
    return utf::to_qstring(text).toStdString();
}

// A tools request body as the service receives it, around its one item
// (written at the nesting depth of "items").
std::string tools_body(const std::string& item)
{
    // The tests compare whole bodies as strings, so the four-space indentation and the
    // alphabetical key order are part of what is expected. The access mode is the one make_agent
    // asks for.
    return "{\n    \"access_mode\": \"write\",\n    \"items\": [\n" + item + "\n    ]\n}";
}

// Takes content that is already JSON, quotes and escapes included, since nothing is escaped here:
// the caller passes "Hello" with its quotes, not the bare word.
std::string message_item(const std::string& content_json)
{
    return "        {\n            \"content\": " + content_json
        + ",\n            \"role\": \"user\",\n            \"type\": \"message\"\n        }";
}

// As in message_item, the content must arrive as finished JSON, while the call id and tool name
// are plain text put between quotes.
std::string result_item(const std::string& call_id, const std::string& content_json, const std::string& tool_name)
{
    return "        {\n            \"callId\": \"" + call_id + "\",\n            \"content\": " + content_json
        + ",\n            \"toolName\": \"" + tool_name + "\",\n            \"type\": \"tool_result\"\n        }";
}

// The arguments are spliced in unquoted and must be a JSON object, "{}" for a tool that takes
// none.
scripted_response tool_call_reply(const std::string& call_id, const std::string& name, const std::string& arguments)
{
    return {200,
            R"({"type": "tool_call", "callId": ")" + call_id + R"(", "toolName": ")" + name + R"(", "arguments": )"
                + arguments + "}"};
}

class cloud_text_agent_test : public ::testing::Test {
protected:
    // The server member is already constructed when this body runs, so its URL can be read here.
    // The login and key set here come back as the X-User-Login and X-User-Key headers that the
    // write turn checks.
    cloud_text_agent_test()
    {
        cloud.set_base_url(utf::to_wstring(QString::fromStdString(server.url())));
        cloud.set_user_login(L"ana@example.org");
        cloud.set_user_key(L"key-1");
    }

    // Each test declares its document before the agent it gets from here, so the agent is
    // destroyed first and its tools do not outlive the text they work on.
    std::unique_ptr<text_agent> make_agent(text_document& document)
    {
        return std::make_unique<text_agent>(std::make_unique<cloud_agent_impl>(cloud, std::wstring(L"chat-7")), queue,
                                            document, doc_access_mode::write);
    }

    // The order of these members matters: the cloud client is built from the HTTP client and the
    // queue, so it comes last and is destroyed before both.
    support::test_http_server server;
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    net::http_client http{std::make_unique<net::qt_http_client_impl>()};
    net::http_cloud_client cloud{http, queue};
};

// Each reply provokes the next request: the message brings a get_text call, its result brings a
// replace_text call, and the "ok" for that brings the answer. Every request holds just the new
// item, never the earlier ones.
TEST_F(cloud_text_agent_test, write_turn_reads_then_replaces_and_ends_with_the_answer)
{
    text_document doc;
    doc.set_text(L"Dear J\u00fcrgen,\nteh report is attached.\nRegards");
    auto agent = make_agent(doc);

    server.on("POST", tools_path, tool_call_reply("call_get", "get_text", "{}"));
    // Lines and columns count from zero and the end is exclusive, so 1:0 to 1:3 covers exactly
    // "teh" in the second line.
    server.on("POST", tools_path,
              tool_call_reply("call_fix", "replace_text",
                              R"({"range": {"start": {"line": 1, "column": 0}, "end": {"line": 1, "column": 3}},
                                  "text": "The"})"));
    server.on("POST", tools_path, {200, R"({"type": "message", "content": "I fixed \"teh\" in the second line."})"});

    // Two levels of optional are at work: the outer one tells whether the callback has run, and
    // the value inside the result whether the turn succeeded.
    std::optional<async::async_result<std::wstring>> result;
    auto handle = agent->send_message(L"Fix the typo in the second line",
                                      [&](const async::async_result<std::wstring>& r) { result = r; });
    EXPECT_FALSE(result) << "completed inside send_message";
    ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));
    ASSERT_TRUE(result->value) << narrow(result->error);
    EXPECT_EQ(*result->value, L"I fixed \"teh\" in the second line.");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // A set drops duplicates, so a size of three after three requests shows that no Request-Id was
    // used twice.
    std::set<std::string> request_ids;
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, tools_path);
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("X-User-Login"), "ana@example.org");
        EXPECT_EQ(r.header("X-User-Key"), "key-1");
        request_ids.insert(r.header("Request-Id"));
    }
    EXPECT_EQ(request_ids.size(), 3u);
    EXPECT_EQ(requests[0].body, tools_body(message_item(R"("Fix the typo in the second line")")));
    EXPECT_EQ(
        requests[1].body,
        tools_body(result_item("call_get", "\"Dear J\xC3\xBCrgen,\\nteh report is attached.\\nRegards\"", "get_text")));
    EXPECT_EQ(requests[2].body, tools_body(result_item("call_fix", R"("ok")", "replace_text")));

    EXPECT_EQ(doc.get_text(), L"Dear J\u00fcrgen,\nThe report is attached.\nRegards");
    // The shown change pairs the range of the new text with the old and the new words. Only the
    // three replaced characters may appear, not the whole line.
    EXPECT_EQ(changes_of(doc), (std::vector<shown_change>{{{{1, 0}, {1, 3}}, L"teh", L"The"}}));
    // The log holds what the user and the agent said; the two tool calls in between leave no line
    // in it.
    EXPECT_EQ(log_lines(agent->get_log()),
              (std::vector<std::wstring>{L"user: Fix the typo in the second line",
                                         L"agent: I fixed \"teh\" in the second line."}));
    EXPECT_FALSE(agent->is_busy());
}

// Destroying the agent aborts its request: nothing reaches the destroyed
// back-end, and the text stays as it was.
TEST_F(cloud_text_agent_test, agent_destroyed_mid_request_is_never_called_back)
{
    scripted_response slow{200, R"({"type": "message", "content": "too late"})"};
    slow.delay = std::chrono::seconds(60); // cut short when the server stops
    // The first pass destroys the agent while its opening message awaits a reply, the second while
    // the result of a tool call does.
    for (bool after_tool_call : {false, true}) {
        SCOPED_TRACE(after_tool_call);
        // Both passes share one server, so each gets its own path prefix. Otherwise the second
        // pass would count the first one's request and could meet its leftover replies.
        const std::string path = after_tool_call ? "/after/api/chat/chat-7/message/tools" : "/first" + tools_path;
        cloud.set_base_url(utf::to_wstring(QString::fromStdString(server.url(after_tool_call ? "/after" : "/first"))));
        if (after_tool_call)
            server.on("POST", path, tool_call_reply("call_get", "get_text", "{}"));
        server.on("POST", path, slow);

        text_document doc;
        doc.set_text(L"quiet words");
        auto agent = make_agent(doc);
        bool called = false;
        auto handle = agent->send_message(L"Go", [&](const auto&) { called = true; });
        const std::size_t expected_requests = after_tool_call ? 2u : 1u;
        // Waits until the request under test has reached the server, so that the reset below hits
        // one in flight. In the second pass that is the second request, the one carrying the
        // get_text result.
        ASSERT_TRUE(support::wait_until([&] {
            std::size_t count = 0;
            for (const auto& r : server.requests())
                count += r.path == path;
            return count == expected_requests;
        }));
        agent.reset();
        // The checks wait until the client has let go of the request, so they do not pass merely
        // because it is still pending.
        ASSERT_TRUE(support::wait_until([&] { return http.live_request_count() == 0; }));
        EXPECT_FALSE(called);
        EXPECT_EQ(doc.get_text(), L"quiet words");
    }
}

// The cloud chat pairs calls and results as the OpenAI API does: a model
// that keeps calling tools past the cap of a turn, then a tool result whose
// request fails, must leave a chat whose next message is taken.
TEST_F(cloud_text_agent_test, a_turn_that_ends_before_every_call_has_its_result_leaves_the_chat_usable)
{
    text_document doc;
    doc.set_text(L"Short text.");
    auto agent = make_agent(doc);

    // The loop below scripts one call more than the cap. With a cap of 64 these are call_0 to
    // call_64: the first 64 get their results within the turn, and call_64 ends it unanswered.
    const int cap = ai::agent::max_tool_calls_per_turn;
    std::vector<support::conversation_step> steps; // what each reply does, filled in below
    for (int i = 0; i <= cap; ++i) {
        const std::string id = "call_" + std::to_string(i);
        server.on("POST", tools_path, tool_call_reply(id, "get_text", "{}"));
        steps.push_back({{}, false, id});
    }
    server.on("POST", tools_path, tool_call_reply("call_late", "get_text", "{}"));
    steps.push_back({{}, false, "call_late"});
    server.on("POST", tools_path, {503, R"({"code": "UNAVAILABLE", "message": "Try later"})"});
    // The fourth field marks a request that failed, here the one that carries the result of
    // call_late, so that result does not count as delivered.
    steps.push_back({{}, false, std::nullopt, true});
    server.on("POST", tools_path, {200, R"({"type": "message", "content": "Hello again."})"});
    steps.push_back({});

    std::vector<async::async_result<std::wstring>> results;
    for (const wchar_t* message : {L"Read it again and again", L"Read it once", L"Hello"}) {
        std::optional<async::async_result<std::wstring>> result;
        auto handle = agent->send_message(message, [&](const async::async_result<std::wstring>& r) { result = r; });
        ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));
        results.push_back(*result);
    }
    // The first turn fails at the cap and the second on the 503; the third must succeed although
    // both left a call open.
    EXPECT_FALSE(results[0].value);
    ASSERT_FALSE(results[1].value);
    ASSERT_TRUE(results[2].value) << narrow(results[2].error);
    EXPECT_EQ(*results[2].value, L"Hello again.");

    const auto requests = server.requests();
    // Steps and requests are matched by index, so the counts must agree before the loop. With a
    // cap of 64 there are 68: 65 in the first turn, two in the second and one in the third.
    ASSERT_EQ(requests.size(), steps.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const nlohmann::json body = nlohmann::json::parse(requests[i].body);
        for (const auto& item : body.at("items")) {
            if (item.at("type") == "tool_result")
                steps[i].outputs.push_back(item.at("callId").get<std::string>());
            else if (item.at("type") == "message")
                steps[i].has_message = true;
        }
    }
    EXPECT_EQ(support::first_pairing_fault(steps), "");
    // The outputs go ahead of the message, with the tool names the service gave.
    EXPECT_EQ(nlohmann::json::parse(requests[cap + 1].body).at("items"), nlohmann::json::parse(R"([
        {"type": "tool_result", "callId": "call_64", "toolName": "get_text",
         "content": "error: the turn was stopped"},
        {"type": "message", "role": "user", "content": "Read it once"}])"));
    // The result of call_late is sent again in the third turn, now with the error reported for the
    // second turn in place of the document text.
    nlohmann::json late = {{"type", "tool_result"}, {"callId", "call_late"}, {"toolName", "get_text"}};
    late["content"] = "error: " + narrow(results[1].error);
    const nlohmann::json hello = {{"type", "message"}, {"role", "user"}, {"content", "Hello"}};
    EXPECT_EQ(nlohmann::json::parse(requests[cap + 3].body).at("items"), nlohmann::json::array({late, hello}));
}

} // namespace
} // namespace quobit::text
