#include "quobit/ai/openai/openai_agent_impl.h"

#include "quobit/ai/agent.h"
#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_request.h"
#include "quobit/ai/message_response.h"
#include "quobit/ai/openai/base_url.h"
#include "quobit/ai/tool_group.h"
#include "quobit/ai/tools/parameter.h"
#include "quobit/ai/tools/schema_writer.h"
#include "quobit/ai/tools/string.h"
#include "quobit/ai/tools/tool.h"
#include "quobit/ai/tools/tool_def.h"
#include "quobit/ai/utf8_conversion.h"
#include "quobit/async/event_queue.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/runtime/logging.h"
#include "quobit/text/instructions.h"
#include "quobit/text/tool_definitions.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/base_url_override.h"
#include "support/drain_events.h"
#include "support/log_capture.h"
#include "support/manual_event_queue.h"
#include "support/nested_json.h"
#include "support/recording_http_transport.h"
#include "support/repeated_text.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/utf16.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quobit;
using ai::openai::openai_agent_impl;
using support::base_url_override;
using support::scripted_response;

using response_result = async::async_result<std::unique_ptr<ai::agent_response>>;
using conversation_result = async::async_result<std::unique_ptr<openai_agent_impl>>;

const std::wstring api_key = L"sk-test-Zq81xVbN3mKeyOnly";
const std::string api_key_utf8 = "sk-test-Zq81xVbN3mKeyOnly";
const std::wstring model = L"gpt-test";

// Everything a chat turn needs, over a real HTTP client and the Qt event loop,
// against a local server.
class openai_backend_test : public ::testing::Test {
protected:
    // The completion of a response request: keeps every result.
    ai::agent_impl::response_completion keep_response()
    {
        return [this](response_result&& r) { responses.push_back(std::move(r)); };
    }

    // Sends one request straight to a back-end and waits for its completion.
    void send(openai_agent_impl& impl, std::unique_ptr<ai::agent_request> request,
              const std::vector<const ai::tools::abstract_tool_def*>& tools = {}, const std::wstring& instructions = {})
    {
        const std::size_t before = responses.size();
        auto handle = impl.send_request(std::move(request), tools, instructions, keep_response());
        EXPECT_EQ(responses.size(), before) << "completed inside send_request";
        EXPECT_TRUE(support::wait_until([&] { return responses.size() > before; }));
    }

    std::unique_ptr<openai_agent_impl> make_impl(std::string conversation_id = "conv_1")
    {
        return std::make_unique<openai_agent_impl>(client, queue, api_key, model, std::move(conversation_id));
    }

    std::vector<support::recorded_request> responses_requests() const
    {
        std::vector<support::recorded_request> found;
        for (auto& r : server.requests())
            if (r.path == "/v1/responses")
                found.push_back(r);
        return found;
    }

    support::test_http_server server;
    base_url_override url{server.url()};
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    net::http_client client{std::make_unique<net::qt_http_client_impl>()};
    std::vector<response_result> responses;
};

void expect_headers(const support::recorded_request& request)
{
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + api_key_utf8);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
}

// ---------------------------------------------------------------------------
// Conversations

TEST_F(openai_backend_test, new_conversation_is_created_and_bound)
{
    server.on("POST", "/v1/conversations",
              {200, R"({"id": "conv_6789", "object": "conversation", "created_at": 1741900000, "metadata": {}})"});
    std::optional<conversation_result> result;
    auto handle = openai_agent_impl::start_new_conversation(client, queue, api_key, model,
                                                            [&](conversation_result&& r) { result = std::move(r); });
    EXPECT_FALSE(result) << "completed inside the call";
    ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));
    ASSERT_TRUE(result->value) << utf::to_utf8_lossy(result->error);
    ASSERT_TRUE(*result->value);
    EXPECT_TRUE(result->error.empty());
    EXPECT_EQ((*result->value)->get_conversation_id(), "conv_6789");
    EXPECT_EQ((*result->value)->get_api_base_url(), server.url());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/conversations");
    EXPECT_EQ(requests[0].body, "{}");
    expect_headers(requests[0]);

    // The new back-end continues that conversation.
    server.on(
        "POST", "/v1/responses",
        {200,
         R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "ok"}]}]})"});
    send(**result->value, std::make_unique<ai::message_request>(L"hi"));
    ASSERT_EQ(responses_requests().size(), 1u);
    EXPECT_EQ(nlohmann::ordered_json::parse(responses_requests()[0].body).at("conversation"), "conv_6789");
}

// A model may think for minutes before the first byte of its answer: OpenAI
// requests wait ten minutes for the next byte, not the cloud service's one.
TEST(openai_backend, requests_wait_ten_minutes_for_the_next_byte)
{
    auto transport = std::make_unique<support::recording_http_transport>();
    auto sent = transport->requests;
    net::http_client recording_client(std::move(transport));
    support::manual_event_queue manual_queue;
    base_url_override here("http://127.0.0.1:9");

    auto start = openai_agent_impl::start_new_conversation(recording_client, manual_queue, api_key, model,
                                                           [](conversation_result&&) {});
    openai_agent_impl impl(recording_client, manual_queue, api_key, model, "conv_1");
    auto turn = impl.send_request(std::make_unique<ai::message_request>(L"hi"), {}, L"", [](response_result&&) {});

    ASSERT_EQ(sent->size(), 2u);
    EXPECT_EQ(sent->at(0).url, "http://127.0.0.1:9/v1/conversations");
    EXPECT_EQ(sent->at(1).url, "http://127.0.0.1:9/v1/responses");
    for (const auto& request : *sent)
        EXPECT_EQ(request.transfer_timeout, std::chrono::minutes(10));
}

TEST_F(openai_backend_test, conversation_failures_give_exact_texts)
{
    struct row {
        const char* label;
        scripted_response reply;
        std::wstring error;
    };
    const std::string nested =
        R"({"error": {"message": "Incorrect API key provided", "type": "invalid_request_error", "code": "invalid_api_key"}})";
    const std::vector<row> rows = {
        {"401 nested error", {401, nested}, L"Incorrect API key provided"},
        {"401 top-level message", {401, R"({"message": "bad key"})"}, L"bad key"},
        {"500 not json", {500, "upstream broke"}, L"The server sent a reply that could not be read (HTTP 500)"},
        {"not json", {200, "{\"id\": "}, L"The server sent a reply that could not be read (HTTP 200)"},
        {"trailing text", {200, R"({"id": "c"} x)"}, L"The server sent a reply that could not be read (HTTP 200)"},
        {"root not an object", {200, R"(["conv"])"}, L"[json.exception.type_error.304] cannot use at() with array"},
        {"no id", {200, R"({"object": "conversation"})"}, L"[json.exception.out_of_range.403] key 'id' not found"},
        {"id not a string",
         {200, R"({"id": 12})"},
         L"[json.exception.type_error.302] type must be string, but is number"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.label);
        const std::string prefix = "/row" + std::to_string(i);
        base_url_override here(server.url(prefix));
        server.on("POST", prefix + "/v1/conversations", r.reply);
        std::optional<conversation_result> result;
        auto handle = openai_agent_impl::start_new_conversation(
            client, queue, api_key, model, [&](conversation_result&& c) { result = std::move(c); });
        ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));
        EXPECT_FALSE(result->value);
        EXPECT_EQ(result->error, r.error);
    }
}

TEST_F(openai_backend_test, conversation_without_server_reports_the_transport_error)
{
    std::string dead_url;
    {
        support::test_http_server dead;
        dead_url = dead.url();
    }
    base_url_override here(dead_url);
    std::optional<conversation_result> result;
    auto handle = openai_agent_impl::start_new_conversation(client, queue, api_key, model,
                                                            [&](conversation_result&& c) { result = std::move(c); });
    ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));
    EXPECT_FALSE(result->value);
    EXPECT_FALSE(result->error.empty());
}

TEST_F(openai_backend_test, empty_conversation_id_is_accepted_and_requests_go_without_it)
{
    server.on("POST", "/v1/conversations", {200, R"({"id": ""})"});
    server.on(
        "POST", "/v1/responses",
        {200,
         R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "ok"}]}]})"});
    std::optional<conversation_result> result;
    auto handle = openai_agent_impl::start_new_conversation(client, queue, api_key, model,
                                                            [&](conversation_result&& c) { result = std::move(c); });
    ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));
    ASSERT_TRUE(result->value);
    EXPECT_EQ((*result->value)->get_conversation_id(), "");

    send(**result->value, std::make_unique<ai::message_request>(L"hi"));
    ASSERT_EQ(responses_requests().size(), 1u);
    EXPECT_EQ(responses_requests()[0].body, R"({
    "model": "gpt-test",
    "input": [
        {
            "type": "message",
            "role": "user",
            "content": "hi"
        }
    ],
    "parallel_tool_calls": false
})");
}

TEST_F(openai_backend_test, cancelled_conversation_start_never_calls_back)
{
    scripted_response slow{200, R"({"id": "late"})"};
    slow.delay = std::chrono::seconds(60); // cut short when the server stops
    server.on("POST", "/v1/conversations", slow);
    int calls = 0;
    auto handle = openai_agent_impl::start_new_conversation(client, queue, api_key, model,
                                                            [&](conversation_result&&) { ++calls; });
    ASSERT_TRUE(support::wait_until([&] { return server.request_count() == 1; }));
    handle.cancel_and_release();
    ASSERT_TRUE(support::wait_until([&] { return client.live_request_count() == 0; }));
    ASSERT_TRUE(support::drain_events());
    EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------------------
// One chat turn through the agent: function calls, then a final message

using echo_def = ai::tools::tool_def<"echo", ai::tools::parameter<ai::tools::string>>;
using count_def = ai::tools::tool_def<"count">;

// The two test tools exactly as the model receives them, at the nesting depth
// of a request body's "tools".
const char* const golden_tools = R"(    "tools": [
        {
            "type": "function",
            "name": "echo",
            "description": "Echoes the text back",
            "parameters": {
                "type": "object",
                "properties": {
                    "text": {
                        "type": "string",
                        "description": "what to echo"
                    }
                },
                "required": [
                    "text"
                ]
            }
        },
        {
            "type": "function",
            "name": "count",
            "description": "Counts its calls"
        }
    ],
)";

// A golden Responses body of the turn, around the given input item (written at
// its nesting depth).
std::string turn_body(const std::string& item)
{
    return std::string(R"({
    "model": "gpt-test",
    "input": [
)") + item
        + R"(
    ],
    "conversation": "conv_1",
    "instructions": "Use the tools. Antworte kurz ü.",
)" + golden_tools
        + R"(    "parallel_tool_calls": false
})";
}

std::string output_item(const std::string& call_id, const std::string& output)
{
    return R"(        {
            "type": "function_call_output",
            "call_id": ")"
        + call_id + R"(",
            "output": ")"
        + output + R"("
        })";
}

class openai_turn_test : public openai_backend_test {
protected:
    openai_turn_test()
    {
        tools.add_tool(ai::tools::make_tool(
            queue,
            [this](const std::wstring& text) {
                echoed.push_back(text);
                return L"echo " + text;
            },
            echo_def(L"Echoes the text back", ai::tools::parameter<ai::tools::string>(L"text", L"what to echo"))));
        tools.add_tool(ai::tools::make_tool(
            queue,
            [this] {
                ++counted;
                return std::to_wstring(counted);
            },
            count_def(L"Counts its calls")));
    }

    // Runs one turn through the agent and waits for its end.
    void run_turn(const std::wstring& message, const std::wstring& instructions, const ai::tool_group* group)
    {
        auto handle = agent.send_message(message, instructions, group,
                                         [this](const async::async_result<std::wstring>& r) { results.push_back(r); });
        EXPECT_TRUE(results.empty()) << "completed inside send_message";
        ASSERT_TRUE(support::wait_until([&] { return !results.empty(); }));
        first_request = std::move(handle);
    }

    ai::tool_group tools;
    std::vector<std::wstring> echoed;
    int counted = 0;
    ai::agent agent{make_impl()};
    ai::agent::handle_type first_request;
    std::vector<async::async_result<std::wstring>> results;
};

TEST_F(openai_turn_test, function_calls_run_their_tools_and_the_final_text_ends_the_turn)
{
    // 1: a reasoning item, then a call of echo.
    server.on("POST", "/v1/responses", {200, R"({"id": "resp_1", "object": "response", "output": [
                  {"type": "reasoning", "id": "rs_1", "summary": []},
                  {"type": "function_call", "id": "fc_1", "call_id": "call_A", "name": "echo",
                   "arguments": "{\"text\": \"h\u00e9llo\"}", "status": "completed"}]})"});
    // 2: a message before a call: the call wins.
    server.on("POST", "/v1/responses", {200, R"({"output": [
                  {"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "let me count"}]},
                  {"type": "function_call", "call_id": "call_B", "name": "count", "arguments": "{}"},
                  {"type": "function_call", "call_id": "call_X", "name": "echo", "arguments": "{}"}]})"});
    // 3: a tool the turn does not offer.
    server.on(
        "POST", "/v1/responses",
        {200,
         R"({"output": [{"type": "function_call", "call_id": "call_C", "name": "erase_all", "arguments": "{}"}]})"});
    // 4: the final message; its first text is the answer.
    server.on("POST", "/v1/responses", {200, R"({"output": [{"type": "message", "role": "assistant", "content": [
                  {"type": "output_text", "text": "Done: h\u00e9llo \ud83d\ude00", "annotations": []},
                  {"type": "output_text", "text": "ignored"}]}]})"});

    run_turn(L"Say h\u00e9llo", L"Use the tools. Antworte kurz \u00fc.", &tools);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].error.empty()) << utf::to_utf8_lossy(results[0].error);
    EXPECT_EQ(results[0].value, utf::from_utf16(u"Done: h\u00e9llo \U0001F600"));
    EXPECT_EQ(echoed, std::vector<std::wstring>{L"h\u00e9llo"});
    EXPECT_EQ(counted, 1);

    const auto requests = responses_requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests)
        expect_headers(r);
    EXPECT_EQ(requests[0].body, turn_body(R"(        {
            "type": "message",
            "role": "user",
            "content": "Say héllo"
        })"));
    EXPECT_EQ(requests[1].body, turn_body(output_item("call_A", "echo héllo")));
    EXPECT_EQ(requests[2].body, turn_body(output_item("call_B", "1")));
    EXPECT_EQ(requests[3].body, turn_body(output_item("call_C", "error: unknown tool 'erase_all'")));
}

TEST_F(openai_turn_test, text_action_goes_as_one_message_without_tools)
{
    server.on(
        "POST", "/v1/responses",
        {200,
         R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "Fixed text."}]}]})"});
    // The message the text agent builds for a back-end that cannot run text
    // actions itself; the selection keeps its line breaks.
    const std::wstring message = L"Instruction:\nFix the grammar\n\nText:\n<<<\nHe go to\nsch\u00f6ol.\n>>>\n"
                                 L"Return ONLY the final English text with the requested changes applied.\n"
                                 L"Do not add any explanations, quotes, or code fences.";
    run_turn(message, text::action_instructions, nullptr);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"Fixed text.");
    const auto requests = responses_requests();
    ASSERT_EQ(requests.size(), 1u);
    const nlohmann::ordered_json instructions = ai::to_utf8(text::action_instructions);
    EXPECT_EQ(requests[0].body,
              R"({
    "model": "gpt-test",
    "input": [
        {
            "type": "message",
            "role": "user",
            "content": "Instruction:\nFix the grammar\n\nText:\n<<<\nHe go to\nschöol.\n>>>\nReturn ONLY the final English text with the requested changes applied.\nDo not add any explanations, quotes, or code fences."
        }
    ],
    "conversation": "conv_1",
    "instructions": )"
                  + instructions.dump() + R"(,
    "parallel_tool_calls": false
})");
}

// Server failures end the turn with the exact text; tools already run stay run.
TEST_F(openai_turn_test, server_failures_end_the_turn_with_exact_texts)
{
    struct row {
        const char* label;
        scripted_response reply;
        std::wstring error;
    };
    const std::string nested =
        R"({"error": {"message": "Incorrect API key provided: sk-te***Only.", "type": "invalid_request_error", "param": null, "code": "invalid_api_key"}})";
    const std::vector<row> rows = {
        {"401 with a top-level message", {401, R"({"message": "Your key was revoked"})"}, L"Your key was revoked"},
        {"401 with its message nested", {401, nested}, L"Incorrect API key provided: sk-te***Only."},
        {"401 with an empty message",
         {401, R"({"message":""})"},
         L"Server responded with HTTP error 401:\n\n{\"message\":\"\"}"},
        {"422 with one empty detail",
         {422, R"({"code":"VALIDATION_ERROR","details":{"input":""}})"},
         L"Server responded with HTTP error 422:\n\n{\"code\":\"VALIDATION_ERROR\",\"details\":{\"input\":\"\"}}"},
        {"500 not json",
         {500, "<html>Bad Gateway</html>"},
         L"The server sent a reply that could not be read (HTTP 500)"},
        {"502 html page",
         {502, "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>"},
         L"The server sent a reply that could not be read (HTTP 502)"},
        {"malformed json", {200, R"({"output": [}")"}, L"The server sent a reply that could not be read (HTTP 200)"},
        {"empty body", {200, ""}, L"The server sent a reply that could not be read (HTTP 200)"},
        {"no output member",
         {200, R"({"id": "resp_1", "status": "incomplete"})"},
         L"[json.exception.out_of_range.403] key 'output' not found"},
        {"empty output", {200, R"({"output": []})"}, L"no output in response"},
        {"only other kinds and textless messages",
         {200,
          R"({"output": [{"type": "reasoning"}, {"type": "message", "role": "assistant", "content": [{"type": "refusal", "refusal": "no"}]}]})"},
         L"no output in response"},
        {"arguments as an object",
         {200,
          R"({"output": [{"type": "function_call", "call_id": "c", "name": "echo", "arguments": {"text": "x"}}]})"},
         L"[json.exception.type_error.302] type must be string, but is object"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.label);
        const std::string prefix = "/row" + std::to_string(i);
        base_url_override here(server.url(prefix));
        // The back-end keeps the URL it was made with: a fresh agent per row.
        ai::agent row_agent(make_impl());
        server.on(
            "POST", prefix + "/v1/responses",
            {200,
             R"({"output": [{"type": "function_call", "call_id": "call_1", "name": "count", "arguments": "{}"}]})"});
        server.on("POST", prefix + "/v1/responses", r.reply);
        const std::size_t requests_before = server.request_count();
        const int counted_before = counted;
        std::optional<async::async_result<std::wstring>> result;
        auto handle = row_agent.send_message(L"count", L"", &tools,
                                             [&](const async::async_result<std::wstring>& x) { result = x; });
        ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));
        EXPECT_FALSE(result->value);
        EXPECT_EQ(result->error, r.error);
        EXPECT_EQ(counted, counted_before + 1);
        EXPECT_EQ(server.request_count(), requests_before + 2);
        handle.cancel_and_release();
    }
}

// Replies and the model's arguments nested deeper than the program reads are
// refused before they are parsed: the replies as malformed, the arguments as
// a tool error answered to the model.
TEST_F(openai_turn_test, replies_and_arguments_nested_too_deeply_are_refused_before_parsing)
{
    for (const std::size_t depth : {std::size_t(255), std::size_t(257), std::size_t(200000)}) {
        SCOPED_TRACE(depth);
        const bool readable = depth <= 256;
        const std::string prefix = "/deep" + std::to_string(depth);
        base_url_override here(server.url(prefix));
        const std::string padding = support::nested_json(depth - 1);

        server.on("POST", prefix + "/v1/conversations", {200, R"({"id": "conv_deep", "pad": )" + padding + "}"});
        std::optional<conversation_result> started;
        auto start = openai_agent_impl::start_new_conversation(
            client, queue, api_key, model, [&](conversation_result&& r) { started = std::move(r); });
        ASSERT_TRUE(support::wait_until([&] { return started.has_value(); }));
        if (readable) {
            ASSERT_TRUE(started->value) << utf::to_utf8_lossy(started->error);
            EXPECT_EQ((*started->value)->get_conversation_id(), "conv_deep");
        } else {
            EXPECT_FALSE(started->value);
            EXPECT_EQ(started->error, L"malformed JSON");
        }

        // A call whose arguments nest as deep, then a final message padded as deep.
        nlohmann::ordered_json call = {{"type", "function_call"},
                                       {"call_id", "call_deep"},
                                       {"name", "echo"},
                                       {"arguments", R"({"text": "x", "pad": )" + padding + "}"}};
        server.on("POST", prefix + "/v1/responses", {200, nlohmann::ordered_json{{"output", {call}}}.dump()});
        server.on("POST", prefix + "/v1/responses",
                  {200,
                   R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text",
                         "text": "done"}]}], "pad": )"
                       + padding + "}"});
        ai::agent deep_agent(make_impl());
        std::optional<async::async_result<std::wstring>> result;
        auto handle = deep_agent.send_message(L"go", L"", &tools,
                                              [&](const async::async_result<std::wstring>& r) { result = r; });
        ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));

        std::vector<support::recorded_request> sent;
        for (const auto& r : server.requests())
            if (r.path == prefix + "/v1/responses")
                sent.push_back(r);
        ASSERT_EQ(sent.size(), 2u);
        const auto output = nlohmann::ordered_json::parse(sent[1].body).at("input").at(0);
        EXPECT_EQ(output.at("call_id"), "call_deep");
        EXPECT_EQ(output.at("output"), readable ? "echo x" : "error: arguments nested deeper than 256 levels");
        if (readable) {
            EXPECT_EQ(result->value, L"done");
        } else {
            EXPECT_FALSE(result->value);
            EXPECT_EQ(result->error, L"malformed JSON");
        }
    }
    EXPECT_EQ(echoed, std::vector<std::wstring>{L"x"});
}

// The six document tools over a one-line stand-in of a document.
TEST_F(openai_turn_test, document_tools_read_and_change_a_stand_in_document)
{
    std::wstring document = L"Teh cat.";
    ai::tool_group group;
    const auto& [get_text, get_text_range, get_selected_text] = text::read_tool_defs;
    const auto& [insert_text, replace_text, delete_text] = text::write_tool_defs;
    const auto column = [](const auto& position) {
        return static_cast<std::size_t>(position.template get<"column">());
    };
    group.add_tool(ai::tools::make_tool(
        queue, [&] { return document; }, get_text));
    group.add_tool(ai::tools::make_tool(
        queue,
        [&](const auto& range) {
            const auto start = column(range.template get<"start">());
            return document.substr(start, column(range.template get<"end">()) - start);
        },
        get_text_range));
    group.add_tool(ai::tools::make_tool(
        queue, [] { return std::wstring(); }, get_selected_text));
    group.add_tool(ai::tools::make_tool(
        queue,
        [&](const auto& position, const std::wstring& text) {
            document.insert(column(position), text);
            return std::wstring(L"ok");
        },
        insert_text));
    group.add_tool(ai::tools::make_tool(
        queue,
        [&](const auto& range, const std::wstring& text) {
            const auto start = column(range.template get<"start">());
            document.replace(start, column(range.template get<"end">()) - start, text);
            return std::wstring(L"ok");
        },
        replace_text));
    group.add_tool(ai::tools::make_tool(
        queue,
        [&](const auto& range) {
            const auto start = column(range.template get<"start">());
            document.erase(start, column(range.template get<"end">()) - start);
            return std::wstring(L"ok");
        },
        delete_text));

    server.on(
        "POST", "/v1/responses",
        {200, R"({"output": [{"type": "function_call", "call_id": "c1", "name": "get_text", "arguments": "{}"}]})"});
    server.on("POST", "/v1/responses",
              {200, R"({"output": [{"type": "function_call", "call_id": "c2", "name": "replace_text",
                  "arguments": "{\"range\": {\"start\": {\"line\": 0, \"column\": 0}, \"end\": {\"line\": 0, \"column\": 3}}, \"text\": \"The\"}"}]})"});
    server.on(
        "POST", "/v1/responses",
        {200,
         R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "Fixed the typo."}]}]})"});

    run_turn(L"Fix the typo", text::write_instructions, &group);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"Fixed the typo.");
    EXPECT_EQ(document, L"The cat.");
    const auto requests = responses_requests();
    ASSERT_EQ(requests.size(), 3u);
    nlohmann::ordered_json offered = nlohmann::ordered_json::array();
    for (const auto* def : group.get_tool_defs())
        offered.push_back(ai::tools::tool_def_to_json(*def));
    const std::vector<std::string> outputs = {"Teh cat.", "ok"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto body = nlohmann::ordered_json::parse(requests[i].body);
        EXPECT_EQ(body.at("instructions"), ai::to_utf8(text::write_instructions));
        EXPECT_EQ(body.at("tools"), offered);
        ASSERT_EQ(body.at("tools").size(), 6u);
        if (i > 0) {
            EXPECT_EQ(body.at("input").at(0).at("call_id"), "c" + std::to_string(i));
            EXPECT_EQ(body.at("input").at(0).at("output"), outputs[i - 1]);
        }
    }
    std::vector<std::string> names;
    for (const auto& schema : offered)
        names.push_back(schema.at("name"));
    EXPECT_EQ(names,
              (std::vector<std::string>{"get_text", "get_text_range", "get_selected_text", "insert_text",
                                        "replace_text", "delete_text"}));
}

// ---------------------------------------------------------------------------
// Requests sent straight to the back-end

TEST_F(openai_backend_test, reply_choice_table)
{
    struct row {
        const char* label;
        const char* output;
        std::wstring text; // of a message_response
        std::string call_id; // of a function_call_response
    };
    const std::vector<row> rows = {
        {"two calls: the first",
         R"([{"type": "function_call", "call_id": "c1", "name": "a", "arguments": "{\"x\": 1}"},
             {"type": "function_call", "call_id": "c2", "name": "b", "arguments": "{}"}])",
         L"", "c1"},
        {"first message without text: the later text",
         R"([{"type": "message", "role": "assistant", "content": []},
             {"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "second"}, {"type": "output_text", "text": "third"}]}])",
         L"second", ""},
        {"empty text is an answer",
         R"([{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": ""}]}])", L"", ""},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.label);
        const std::string prefix = "/row" + std::to_string(i);
        base_url_override here(server.url(prefix));
        server.on("POST", prefix + "/v1/responses", {200, std::string(R"({"output": )") + r.output + "}"});
        send(*make_impl(), std::make_unique<ai::message_request>(L"go"));
        ASSERT_TRUE(responses.back().value);
        const ai::agent_response* response = responses.back().value->get();
        if (r.call_id.empty()) {
            const auto* message = dynamic_cast<const ai::message_response*>(response);
            ASSERT_TRUE(message);
            EXPECT_EQ(message->text, r.text);
        } else {
            const auto* call = dynamic_cast<const ai::function_call_response*>(response);
            ASSERT_TRUE(call);
            EXPECT_EQ(call->call_id, r.call_id);
            EXPECT_EQ(call->name, L"a");
            EXPECT_EQ(call->arguments, L"{\"x\": 1}");
        }
    }
}

TEST_F(openai_backend_test, no_tools_no_instructions_and_unknown_requests_are_left_out)
{
    struct other_request : ai::agent_request {};
    server.on("POST", "/v1/responses", {200, R"({"output": []})"});
    auto impl = make_impl("");
    send(*impl, std::make_unique<other_request>());
    send(*impl, std::make_unique<ai::function_call_result_request>("call_\xC3\xA9", L""));
    const auto requests = responses_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({
    "model": "gpt-test",
    "input": [],
    "parallel_tool_calls": false
})");
    EXPECT_EQ(requests[1].body, R"({
    "model": "gpt-test",
    "input": [
        {
            "type": "function_call_output",
            "call_id": "call_é",
            "output": ""
        }
    ],
    "parallel_tool_calls": false
})");
}

// A refusal reaches the agent with its HTTP status and the service's code
// beside the text, as the cloud back-end reports them: the agent tells a
// request the service refused from one that never arrived by them.
TEST_F(openai_backend_test, refusals_report_their_status_and_code)
{
    struct row {
        const char* label;
        scripted_response reply;
        int status;
        std::string code;
    };
    const std::vector<row> rows = {
        {"400 with OpenAI's nested code",
         {400,
          R"({"error": {"message": "No tool call found for function call output with call_id call_1.", "type": "invalid_request_error", "param": "input", "code": null}})"},
         400,
         ""},
        {"400 with a nested code",
         {400, R"({"error": {"message": "Bad value", "type": "invalid_request_error", "code": "invalid_value"}})"},
         400,
         "invalid_value"},
        {"429 with a top-level code",
         {429, R"({"message": "Slow down", "code": "rate_limit_exceeded"})"},
         429,
         "rate_limit_exceeded"},
        {"500 that is no JSON", {500, "<html>oops</html>"}, 500, ""},
        {"200 that cannot be read", {200, "{"}, 0, ""},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.label);
        const std::string prefix = "/status" + std::to_string(i);
        base_url_override here(server.url(prefix));
        server.on("POST", prefix + "/v1/responses", r.reply);
        auto impl = make_impl();
        responses.clear();
        send(*impl, std::make_unique<ai::message_request>(L"hi"));
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_FALSE(responses[0].value);
        EXPECT_FALSE(responses[0].error.empty());
        EXPECT_EQ(responses[0].status, r.status);
        EXPECT_EQ(responses[0].code, r.code);
    }
}

// A message apart from the conversation (a text action) goes without it, so
// that no call of the conversation's turns stands in its way.
TEST_F(openai_backend_test, a_message_apart_goes_without_the_conversation)
{
    server.on("POST", "/v1/responses", {200, R"({"output": []})"});
    auto impl = make_impl();
    auto apart = std::make_unique<ai::message_request>(L"Shout");
    apart->stands_apart = true;
    send(*impl, std::move(apart));
    const auto requests = responses_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({
    "model": "gpt-test",
    "input": [
        {
            "type": "message",
            "role": "user",
            "content": "Shout"
        }
    ],
    "parallel_tool_calls": false
})");
}

TEST_F(openai_backend_test, cancelled_request_never_calls_back)
{
    scripted_response slow{200, R"({"output": []})"};
    slow.delay = std::chrono::seconds(60);
    server.on("POST", "/v1/responses", slow);
    auto impl = make_impl();
    auto handle = impl->send_request(std::make_unique<ai::message_request>(L"hi"), {}, L"", keep_response());
    ASSERT_TRUE(support::wait_until([&] { return server.request_count() == 1; }));
    handle.cancel_and_release();
    ASSERT_TRUE(support::wait_until([&] { return client.live_request_count() == 0; }));
    ASSERT_TRUE(support::drain_events());
    EXPECT_TRUE(responses.empty());
}

TEST_F(openai_backend_test, back_end_may_die_while_its_request_is_in_flight)
{
    server.on(
        "POST", "/v1/responses",
        {200,
         R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "still here"}]}]})"});
    auto impl = make_impl();
    auto handle = impl->send_request(std::make_unique<ai::message_request>(L"hi"), {}, L"", keep_response());
    impl.reset();
    ASSERT_TRUE(support::wait_until([&] { return !responses.empty(); }));
    ASSERT_TRUE(responses[0].value);
    EXPECT_EQ(dynamic_cast<const ai::message_response&>(**responses[0].value).text, L"still here");
}

// A text action over a long text: its body is made, and its long reply read,
// on workers; the service sees the same bytes as for a short one, the answer
// arrives exact, and the handle cancels the body's making and the request.
class openai_long_text_test : public openai_backend_test {
protected:
    ai::agent_impl::handle_type start(openai_agent_impl& impl)
    {
        auto apart = std::make_unique<ai::message_request>(text);
        apart->stands_apart = true;
        return impl.send_request(std::move(apart), {}, L"", keep_response());
    }

    std::string answer_body() const
    {
        return R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": ")"
            + text_json + R"("}]}]})";
    }

    // Two escapes, a two-byte character and a surrogate pair a piece.
    static constexpr std::size_t pieces = openai_agent_impl::text_sent_at_once / 5;
    const std::wstring text = support::repeated(L"ab\u00e9\"\n\xD83D\xDE00", pieces);
    const std::string text_json = support::repeated("ab\xC3\xA9\\\"\\n\xF0\x9F\x98\x80", pieces);
};

TEST_F(openai_long_text_test, body_made_on_a_worker_goes_out_exact_and_the_answer_arrives_exact)
{
    server.on("POST", "/v1/responses", {200, answer_body()});
    auto impl = make_impl();
    start(*impl).release();
    impl.reset();
    ASSERT_TRUE(support::wait_until([&] { return !responses.empty(); }));
    ASSERT_EQ(responses.size(), 1u);
    ASSERT_TRUE(responses[0].value) << utf::to_utf8_lossy(responses[0].error);
    const auto* answer = dynamic_cast<const ai::message_response*>(responses[0].value->get());
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->text == text) << answer->text.size() << " units";

    const auto requests = responses_requests();
    ASSERT_EQ(requests.size(), 1u);
    expect_headers(requests[0]);
    const std::string expected = R"({
    "model": "gpt-test",
    "input": [
        {
            "type": "message",
            "role": "user",
            "content": ")"
        + text_json + R"("
        }
    ],
    "parallel_tool_calls": false
})";
    EXPECT_TRUE(requests[0].body == expected) << requests[0].body.size() << " bytes";
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST_F(openai_long_text_test, cancelled_while_the_body_is_made_or_sent_never_calls_back)
{
    scripted_response held{200, answer_body()};
    held.held = true;
    server.on("POST", "/v1/responses", held);
    auto impl = make_impl();
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "while the request is under way" : "while the body is made");
        const std::size_t before = server.request_count();
        auto handle = start(*impl);
        if (sent) {
            ASSERT_TRUE(support::wait_until([&] { return server.request_count() == before + 1; }));
        }
        handle.cancel_and_release();
        server.release_held();
        ASSERT_TRUE(
            support::wait_until([&] { return queue.live_operation_count() == 0 && client.live_request_count() == 0; }));
        ASSERT_TRUE(support::drain_events());
        EXPECT_TRUE(responses.empty());
        EXPECT_EQ(server.request_count(), before + (sent ? 1 : 0));
    }
}

// ---------------------------------------------------------------------------
// Texts that cannot be sent

TEST(openai_backend_encoding, text_that_cannot_be_encoded_fails_through_the_queue_and_sends_nothing)
{
    struct row {
        const char* label;
        std::wstring key;
        std::wstring model;
        bool message; // a message_request, else a function_call_result_request
        std::wstring text; // the message or the tool output
        std::wstring instructions;
        std::wstring error;
    };
    const std::wstring high(1, static_cast<wchar_t>(0xD800));
    const std::wstring low(1, static_cast<wchar_t>(0xDFFF));
    const std::vector<row> rows = {
        {"message", api_key, model, true, L"ab" + high, L"", L"wstring_convert::to_bytes"},
        {"tool output", api_key, model, false, low + L"x", L"", L"wstring_convert::to_bytes"},
        {"instructions", api_key, model, true, L"hi", L"be " + low + high, L"wstring_convert::to_bytes"},
        {"model", api_key, L"gpt" + high, true, L"hi", L"", L"wstring_convert::to_bytes"},
        {"key", api_key + high, model, true, L"hi", L"", L"wstring_convert::to_bytes"},
        {"key that would end the header", api_key + L"\r\nX-Injected: 1", model, true, L"hi", L"",
         L"the API key contains a control character"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        support::manual_event_queue queue;
        net::http_client client(std::make_unique<net::qt_http_client_impl>());
        openai_agent_impl impl(client, queue, r.key, r.model, "conv_1");
        std::vector<response_result> results;
        std::unique_ptr<ai::agent_request> request;
        if (r.message)
            request = std::make_unique<ai::message_request>(r.text);
        else
            request = std::make_unique<ai::function_call_result_request>("call_1", r.text);
        auto handle = impl.send_request(std::move(request), {}, r.instructions,
                                        [&](response_result&& x) { results.push_back(std::move(x)); });
        EXPECT_TRUE(results.empty()) << "completed inside send_request";
        EXPECT_EQ(client.live_request_count(), 0u) << "a request went out";
        queue.impl().run_pending();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].value);
        EXPECT_EQ(results[0].error, r.error);
    }
}

TEST(openai_backend_encoding, tool_schema_that_cannot_be_encoded_sends_nothing)
{
    support::manual_event_queue queue;
    net::http_client client(std::make_unique<net::qt_http_client_impl>());
    openai_agent_impl impl(client, queue, api_key, model, "conv_1");
    const ai::tools::tool_def<"broken"> def(L"half a pair " + std::wstring(1, static_cast<wchar_t>(0xDBFF)));
    std::vector<response_result> results;
    auto handle = impl.send_request(std::make_unique<ai::message_request>(L"hi"), {&def}, L"",
                                    [&](response_result&& x) { results.push_back(std::move(x)); });
    EXPECT_EQ(client.live_request_count(), 0u);
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, L"wstring_convert::to_bytes");
}

TEST(openai_backend_encoding, failed_start_is_delivered_later_and_cancellable)
{
    support::manual_event_queue queue;
    net::http_client client(std::make_unique<net::qt_http_client_impl>());
    const std::wstring bad_key = L"key\n";
    std::vector<conversation_result> results;
    auto handle = openai_agent_impl::start_new_conversation(
        client, queue, bad_key, model, [&](conversation_result&& r) { results.push_back(std::move(r)); });
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(client.live_request_count(), 0u);
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, L"the API key contains a control character");

    // Cancelled before its turn, the failure is not delivered.
    auto cancelled = openai_agent_impl::start_new_conversation(
        client, queue, bad_key, model, [&](conversation_result&& r) { results.push_back(std::move(r)); });
    cancelled.cancel_and_release();
    queue.impl().run_pending();
    EXPECT_EQ(results.size(), 1u);
}

// ---------------------------------------------------------------------------
// The key stays secret

TEST_F(openai_turn_test, key_is_never_logged_nor_shown)
{
    support::log_capture log({"openai", "http", "text/agent"});

    // A whole turn: a conversation, a tool call, a final message.
    server.on("POST", "/v1/conversations", {200, R"({"id": "conv_9"})"});
    std::optional<conversation_result> started;
    auto start = openai_agent_impl::start_new_conversation(client, queue, api_key, model,
                                                           [&](conversation_result&& r) { started = std::move(r); });
    ASSERT_TRUE(support::wait_until([&] { return started.has_value(); }));
    ASSERT_TRUE(started->value);
    server.on(
        "POST", "/v1/responses",
        {200,
         R"({"output": [{"type": "function_call", "call_id": "call_A", "name": "echo", "arguments": "{\"text\": \"x\"}"}]})"});
    server.on(
        "POST", "/v1/responses",
        {200,
         R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "Private answer"}]}]})"});
    ai::agent secret_agent(std::move(*started->value));
    std::vector<async::async_result<std::wstring>> turn;
    auto handle = secret_agent.send_message(L"Private document text", L"Private instructions", &tools,
                                            [&](const async::async_result<std::wstring>& r) { turn.push_back(r); });
    ASSERT_TRUE(support::wait_until([&] { return !turn.empty(); }));
    EXPECT_EQ(turn[0].value, L"Private answer");

    // A server that echoes the key in its error, and one that cannot be reached.
    {
        base_url_override here(server.url("/echo"));
        server.on("POST", "/echo/v1/responses",
                  {401, R"({"message": "Incorrect API key provided: )" + api_key_utf8 + R"(."})"});
        send(*make_impl(), std::make_unique<ai::message_request>(L"again"));
        ASSERT_FALSE(responses.back().value);
        EXPECT_EQ(responses.back().error, L"Incorrect API key provided: ***.");
    }
    {
        // A body that is quoted only up to a length, which would cut the key.
        base_url_override here(server.url("/cut"));
        server.on("POST", "/cut/v1/responses", {401, "[\"" + std::string(983, 'x') + api_key_utf8 + "\"]"});
        send(*make_impl(), std::make_unique<ai::message_request>(L"again"));
        ASSERT_FALSE(responses.back().value);
        EXPECT_EQ(responses.back().error.find(L"sk-test"), std::wstring::npos);
        EXPECT_EQ(responses.back().error,
                  L"Server responded with HTTP error 401:\n\n[\"" + std::wstring(983, L'x') + L"***\"]");
    }
    {
        std::string dead_url;
        {
            support::test_http_server dead;
            dead_url = dead.url();
        }
        base_url_override here(dead_url);
        send(*make_impl(), std::make_unique<ai::message_request>(L"again"));
        ASSERT_FALSE(responses.back().value);
        EXPECT_EQ(responses.back().error.find(api_key), std::wstring::npos);
    }

    const std::string text = log.text();
    EXPECT_NE(text.find("/v1/responses"), std::string::npos) << "nothing was logged:\n" << text;
    EXPECT_NE(text.find("function call call_A"), std::string::npos) << "call ids are traced:\n" << text;
    EXPECT_NE(text.find("output of function call call_A"), std::string::npos) << text;
    // No body reaches the log: neither the document and chat nor the replies.
    EXPECT_EQ(text.find("Private"), std::string::npos) << text;
    EXPECT_EQ(text.find("Echoes the text back"), std::string::npos) << "the tool schemas are bodies too:\n" << text;
    EXPECT_EQ(text.find(api_key_utf8), std::string::npos) << text;
    EXPECT_EQ(text.find("Bearer"), std::string::npos) << text;

    // The key travels in the Authorization header and nowhere else.
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer " + api_key_utf8);
        EXPECT_EQ(r.target.find(api_key_utf8), std::string::npos);
        EXPECT_EQ(r.body.find(api_key_utf8), std::string::npos);
        for (const auto& [name, value] : r.headers) {
            if (name != "Authorization") {
                EXPECT_EQ(value.find(api_key_utf8), std::string::npos) << name;
            }
        }
    }
}

TEST(openai_base_url, environment_overrides_the_default)
{
    struct row {
        std::optional<std::string> variable;
        std::string url;
    };
    const std::vector<row> rows = {
        {std::nullopt, "https://api.openai.com"},
        {"", "https://api.openai.com"},
        {"  ", "https://api.openai.com"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080//", "http://127.0.0.1:8080"},
        {" https://proxy.example/openai/ ", "https://proxy.example/openai"},
        // Not a base URL: kept as it stands, never the default endpoint.
        {"////", "////"},
        {"api.openai.example", "api.openai.example"},
    };
    for (const auto& r : rows) {
        base_url_override restore("placeholder");
        if (r.variable)
            qputenv("OPENAI_BASE_URL", QByteArray::fromStdString(*r.variable));
        else
            qunsetenv("OPENAI_BASE_URL");
        EXPECT_EQ(ai::openai::get_base_url(), r.url) << r.variable.value_or("<unset>");
    }
    EXPECT_EQ(ai::openai::default_base_url, "https://api.openai.com");
}

TEST(openai_base_url, only_absolute_http_urls_with_a_host_are_accepted)
{
    struct row {
        std::string url;
        bool valid;
    };
    const std::vector<row> rows = {
        {"https://api.openai.com", true},
        {"http://127.0.0.1:8080", true},
        {"HTTPS://Proxy.Example/openai/", true},
        {"http://[::1]:9000/", true},
        {"", false},
        {"////", false},
        {"api.openai.com", false},
        {"localhost:8080", false},
        {"/v1", false},
        {"http://", false},
        {"http:///v1", false},
        {"ftp://files.example", false},
        {"file:///tmp/x", false},
        {"https://user:secret@proxy.example", false},
        {"https://proxy.example/?route=a", false},
        {"https://proxy.example/#part", false},
        {"http://exa mple.com", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ai::openai::is_valid_base_url(r.url), r.valid) << r.url;

    base_url_override here(" localhost:8080 ");
    EXPECT_EQ(ai::openai::invalid_base_url_setting(), " localhost:8080 ");
    qputenv("OPENAI_BASE_URL", "  ");
    EXPECT_EQ(ai::openai::invalid_base_url_setting(), std::nullopt) << "blank means the default";
    qputenv("OPENAI_BASE_URL", "http://127.0.0.1:1/");
    EXPECT_EQ(ai::openai::invalid_base_url_setting(), std::nullopt);
}

} // namespace
