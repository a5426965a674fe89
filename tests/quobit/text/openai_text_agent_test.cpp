// A text agent over the OpenAI back-end, end to end: a real text document, the
// real back-end and HTTP client with its Qt transport, the Qt event queue, and
// a scripted server on 127.0.0.1 standing in for the OpenAI API.

#include "quobit/ai/agent.h"
#include "quobit/ai/openai/openai_agent_impl.h"
#include "quobit/async/event_queue.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/text/text_action.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/base_url_override.h"
#include "support/call_pairing.h"
#include "support/document_tool_schemas.h"
#include "support/drain_events.h"
#include "support/test_http_server.h"
#include "support/text_agent_views.h"
#include "support/wait_until.h"
#include "utf/utf16.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quobit::text {
namespace {

using ai::openai::openai_agent_impl;
using support::changes_of;
using support::log_lines;
using support::scripted_response;
using support::shown_change;

const std::wstring api_key = L"sk-proj-e2eKey0123456789abcdef";
const std::string api_key_utf8 = "sk-proj-e2eKey0123456789abcdef";
const std::wstring model = L"gpt-4.1-mini";

// ---------------------------------------------------------------------------
// What goes on the wire

// The instruction texts as they stand in a request body: JSON strings, line
// feeds and quotes escaped, other characters as UTF-8.
const char* const write_instructions_json =
    R"json("You are a document editing assistant. You have tools to read and modify a text document. Use the get_selected_text tool to access the text the user currently has selected in the editor — prefer it over asking the user to repeat selection content.\nWhen the user asks to rewrite, improve, fix, or otherwise change any content, always apply the change directly using the tools — do not output the replacement text in your response. If the user wants a suggestion without modifying the document, they will say so explicitly (e.g. \"suggest\", \"show me how\", \"what would you change\").\nWhen making changes:\n- Read the document or relevant range first before making any edits\n- Use insert_text to add new content, delete_text to remove content, replace_text to change existing content\n- When using replace_text, pass only the exact text being changed — do not include surrounding context in the replacement\n\nIf insert_text, replace_text, or delete_text returns an error:\n- Do not output the replacement text in your response\n- Report the error to the user\nIf the error is \"cannot modify document, user is currently editing\":\n- Ask the user to re-send their request after they finish editing\n- Document editing tools are fully available again at the start of each new user message")json";

const char* const action_instructions_json =
    R"json("You are an in-editor writing assistant.\n- Output ONLY the final revised text in English, no explanations or code fences.\n- Preserve structure/formatting unless told otherwise.\n- Do exactly what is asked; no extra changes or hallucinations.")json";

// `text` with every line indented by `spaces`.
std::string indented(const std::string& text, std::size_t spaces)
{
    std::istringstream in(text);
    std::string result;
    for (std::string line; std::getline(in, line);)
        result += (result.empty() ? "" : "\n") + std::string(spaces, ' ') + line;
    return result;
}

// The "tools" member of a write-mode request: the six schemas, reading tools first.
std::string write_tools_json()
{
    std::string tools = "[\n";
    const char* const schemas[] = {support::get_text_schema,          support::get_text_range_schema,
                                   support::get_selected_text_schema, support::insert_text_schema,
                                   support::replace_text_schema,      support::delete_text_schema};
    for (const char* schema : schemas)
        tools += (tools.size() > 2 ? ",\n" : "") + indented(schema, 8);
    return tools + "\n    ]";
}

// A Responses request body as posted, around its one input item (written at
// the nesting depth of "input").
// A text action goes apart from the conversation, without "conversation".
std::string request_body(const std::string& item, const char* instructions, bool with_tools,
                         bool in_conversation = true)
{
    std::string body = R"({
    "model": "gpt-4.1-mini",
    "input": [
)" + item
        + R"(
    ],
)";
    if (in_conversation)
        body += "    \"conversation\": \"conv_e2e\",\n";
    body += "    \"instructions\": " + std::string(instructions) + ",\n";
    if (with_tools)
        body += "    \"tools\": " + write_tools_json() + ",\n";
    return body + "    \"parallel_tool_calls\": false\n}";
}

std::string message_item(const std::string& content_json)
{
    return R"(        {
            "type": "message",
            "role": "user",
            "content": )"
        + content_json + R"(
        })";
}

std::string output_item(const std::string& call_id, const std::string& output_json)
{
    return R"(        {
            "type": "function_call_output",
            "call_id": ")"
        + call_id + R"(",
            "output": )"
        + output_json + R"(
        })";
}

// Replies of the server in the shape the Responses API gives them.
scripted_response function_call_reply(const std::string& call_id, const std::string& name,
                                      const std::string& arguments_json)
{
    return {200,
            R"({"id": "resp_)" + call_id + R"(", "object": "response", "status": "completed", "output": [
        {"type": "function_call", "id": "fc_)"
                + call_id + R"(", "call_id": ")" + call_id + R"(",
         "name": ")"
                + name + R"(", "arguments": )" + arguments_json + R"(, "status": "completed"}]})"};
}

scripted_response message_reply(const std::string& text_json)
{
    return {200,
            R"({"id": "resp_final", "object": "response", "status": "completed", "output": [
        {"type": "reasoning", "id": "rs_1", "summary": []},
        {"type": "message", "id": "msg_1", "status": "completed", "role": "assistant",
         "content": [{"type": "output_text", "text": )"
                + text_json + R"(, "annotations": []}]}]})"};
}

void expect_headers(const support::recorded_request& request)
{
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + api_key_utf8);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
}

std::string narrow(const std::wstring& text)
{
    return utf::to_utf8_lossy(text);
}

// ---------------------------------------------------------------------------

class openai_text_agent_test : public ::testing::Test {
protected:
    // Creates a conversation on the server below `prefix` and builds a text
    // agent in the mode write over the back-end bound to it.
    std::unique_ptr<text_agent> start_agent(text_document& document, const std::string& prefix = {})
    {
        server.on("POST", prefix + "/v1/conversations",
                  {200, R"({"id": "conv_e2e", "object": "conversation", "created_at": 1741900000, "metadata": {}})"});
        std::optional<async::async_result<std::unique_ptr<openai_agent_impl>>> started;
        support::base_url_override here(server.url(prefix));
        auto handle = openai_agent_impl::start_new_conversation(client, queue, api_key, model,
                                                                [&](auto&& result) { started = std::move(result); });
        EXPECT_TRUE(support::wait_until([&] { return started.has_value(); }));
        if (!started || !started->value) {
            ADD_FAILURE() << "no conversation: " << (started ? narrow(started->error) : "no answer");
            return nullptr;
        }
        return std::make_unique<text_agent>(std::move(*started->value), queue, document, doc_access_mode::write);
    }

    // Sends one chat message and waits for the end of its turn.
    std::optional<async::async_result<std::wstring>> run_turn(text_agent& agent, const std::wstring& message)
    {
        std::optional<async::async_result<std::wstring>> result;
        auto handle = agent.send_message(message, [&](const async::async_result<std::wstring>& r) { result = r; });
        EXPECT_FALSE(result) << "completed inside send_message";
        EXPECT_TRUE(agent.is_busy());
        EXPECT_TRUE(support::wait_until([&] { return result.has_value(); }));
        return result;
    }

    std::vector<support::recorded_request> requests_to(const std::string& path) const
    {
        std::vector<support::recorded_request> found;
        for (auto& r : server.requests())
            if (r.path == path)
                found.push_back(r);
        return found;
    }

    support::test_http_server server;
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    net::http_client client{std::make_unique<net::qt_http_client_impl>()};
};

TEST_F(openai_text_agent_test, write_turn_reads_then_replaces_and_ends_with_the_answer)
{
    // A character outside the Basic Multilingual Plane (a surrogate pair) must
    // not stop the agent from reading the document.
    const std::wstring wave = utf::from_utf16(u"\U0001F44B");
    text_document doc;
    doc.set_text(L"Dear J\u00fcrgen " + wave + L",\nteh report is attached.\nRegards");
    auto agent = start_agent(doc);
    ASSERT_TRUE(agent);
    std::vector<bool> busy_events;
    boost::signals2::scoped_connection busy = agent->busy_changed.connect([&](bool b) { busy_events.push_back(b); });

    // The conversation was created with an empty body and the user's key.
    const auto conversations = requests_to("/v1/conversations");
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(conversations[0].body, "{}");
    expect_headers(conversations[0]);

    server.on("POST", "/v1/responses", function_call_reply("call_get", "get_text", R"("{}")"));
    server.on(
        "POST", "/v1/responses",
        function_call_reply(
            "call_fix", "replace_text",
            R"("{\"range\":{\"start\":{\"line\":1,\"column\":0},\"end\":{\"line\":1,\"column\":3}},\"text\":\"The\"}")"));
    server.on("POST", "/v1/responses", message_reply(R"("I fixed \"teh\" in the second line.")"));

    const auto result = run_turn(*agent, L"Fix the typo in the second line");

    ASSERT_TRUE(result);
    ASSERT_TRUE(result->value) << narrow(result->error);
    EXPECT_EQ(*result->value, L"I fixed \"teh\" in the second line.");

    const auto requests = requests_to("/v1/responses");
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests)
        expect_headers(r);
    EXPECT_EQ(requests[0].body,
              request_body(message_item(R"("Fix the typo in the second line")"), write_instructions_json, true));
    EXPECT_EQ(requests[1].body,
              request_body(output_item("call_get", R"("Dear Jürgen 👋,\nteh report is attached.\nRegards")"),
                           write_instructions_json, true));
    EXPECT_EQ(requests[2].body, request_body(output_item("call_fix", R"("ok")"), write_instructions_json, true));

    EXPECT_EQ(doc.get_text(), L"Dear J\u00fcrgen " + wave + L",\nThe report is attached.\nRegards");
    EXPECT_EQ(changes_of(doc), (std::vector<shown_change>{{{{1, 0}, {1, 3}}, L"teh", L"The"}}));
    EXPECT_FALSE(doc.history.can_undo()) << "the agent's change is not an undo step";
    EXPECT_EQ(log_lines(agent->get_log()),
              (std::vector<std::wstring>{L"user: Fix the typo in the second line",
                                         L"agent: I fixed \"teh\" in the second line."}));
    EXPECT_EQ(busy_events, (std::vector<bool>{true, false}));
    EXPECT_FALSE(agent->is_busy());

    // Reject on the popup puts the old text back.
    agent->reject_modification(support::modification_at(doc, 0));
    EXPECT_EQ(doc.get_text(), L"Dear J\u00fcrgen " + wave + L",\nteh report is attached.\nRegards");
    EXPECT_TRUE(doc.popups().empty());
}

TEST_F(openai_text_agent_test, text_action_goes_as_one_message_and_is_one_undo_step)
{
    text_document doc;
    const std::wstring original = L"He go to school.\nShe like apples.\nThe end.";
    doc.set_text(original);
    auto agent = start_agent(doc);
    ASSERT_TRUE(agent);
    std::vector<bool> busy_events;
    boost::signals2::scoped_connection busy = agent->busy_changed.connect([&](bool b) { busy_events.push_back(b); });
    std::vector<std::wstring> failures;
    boost::signals2::scoped_connection failed =
        doc.action_failed.connect([&](const std::wstring& e) { failures.push_back(e); });

    server.on("POST", "/v1/responses", message_reply(R"("He goes to school.\nShe likes apples.")"));

    // Selected from right to left, across a line break.
    doc.selection.set_selection({1, 16}, {0, 0});
    agent->start_action(L"Fix the grammar");
    ASSERT_EQ(doc.popups().size(), 1u);
    const auto* running = dynamic_cast<const text_action*>(doc.popups().front().get());
    ASSERT_TRUE(running);
    EXPECT_EQ(running->range, (tmvc::range{{0, 0}, {1, 16}}));

    ASSERT_TRUE(support::wait_until([&] { return !changes_of(doc).empty() || !failures.empty(); }));
    EXPECT_TRUE(failures.empty()) << narrow(failures.front());

    const auto requests = requests_to("/v1/responses");
    ASSERT_EQ(requests.size(), 1u);
    expect_headers(requests[0]);
    EXPECT_EQ(
        requests[0].body,
        request_body(
            message_item(
                R"("Instruction:\nFix the grammar\n\nText:\n<<<\nHe go to school.\nShe like apples.\n>>>\nReturn ONLY the final English text with the requested changes applied.\nDo not add any explanations, quotes, or code fences.")"),
            action_instructions_json, false, false));

    EXPECT_EQ(doc.get_text(), L"He goes to school.\nShe likes apples.\nThe end.");
    EXPECT_EQ(
        changes_of(doc),
        (std::vector<shown_change>{
            {{{0, 0}, {1, 17}}, L"He go to school.\nShe like apples.", L"He goes to school.\nShe likes apples."}}));
    EXPECT_EQ(doc.popups().size(), 1u) << "the running action's popup is gone";
    EXPECT_EQ(doc.history.undo_list().size(), 1u);
    // The action bypasses the chat.
    EXPECT_TRUE(agent->get_log().messages().empty());
    EXPECT_TRUE(busy_events.empty());

    doc.controller.undo();
    EXPECT_EQ(doc.get_text(), original);
    EXPECT_FALSE(doc.history.can_undo());
    EXPECT_TRUE(doc.popups().empty()) << "the popup over the undone text stays";
}

// Long texts take the workers' way: the message is made, the reply read and
// the answer made the model's units off the UI thread, and the text the
// request carries and the text put in are taken over on the way, never
// copied. What reaches the model and what lands in the document must be
// exactly the selection and exactly the answer, and Undo and Redo must give
// back exactly the text before and after.
TEST_F(openai_text_agent_test, long_text_actions_carry_the_selection_and_put_in_the_answer_exactly)
{
    // Lines of words, non-ASCII letters, a pair beyond the basic plane and a
    // tab: every kind of unit a conversion could get wrong.
    const auto long_text = [](std::size_t units, wchar_t tag) {
        const std::wstring line =
            std::wstring(L"line ") + tag + L" na\u00efve caf\u00e9 " + utf::from_utf16(u"\U0001F600") + L"\tend\n";
        std::wstring text;
        while (text.size() < units)
            text += line;
        text.resize(units);
        if (utf::is_high_surrogate(static_cast<std::uint32_t>(text.back())))
            text.pop_back();
        return text;
    };
    // Where a text ends, as a position of the document.
    const auto position_after = [](const std::wstring& text) {
        const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), L'\n'));
        const std::size_t last_break = text.rfind(L'\n');
        return tmvc::position{breaks, last_break == std::wstring::npos ? text.size() : text.size() - last_break - 1};
    };
    const std::size_t over_a_worker = (std::size_t(1) << 20) + 4321;
    struct long_case {
        const char* name;
        std::wstring before;
        std::wstring selected;
        std::wstring after;
        std::wstring answer;
    };
    const std::vector<long_case> cases = {
        {"long selection, long answer", L"head\n", long_text(over_a_worker, L'a'), L"\ntail",
         long_text(over_a_worker + 1000, L'b')},
        {"long selection, short answer", L"", long_text(over_a_worker, L'c'), L"", L"short"},
        {"short selection, long answer", L"x", L"two words", L"y", long_text(over_a_worker, L'd')},
        {"the whole text, an empty answer", L"", long_text(over_a_worker, L'e'), L"", L""},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.name);
        text_document doc;
        const std::wstring original = c.before + c.selected + c.after;
        doc.set_text(original);
        auto agent = start_agent(doc);
        ASSERT_TRUE(agent);
        const std::string answer_json = nlohmann::json(utf::to_utf8_lossy(c.answer)).dump();
        std::string received_text;
        std::mutex received_mutex;
        server.answer("POST", "/v1/responses", [&](const support::recorded_request& request) {
            const auto body = nlohmann::json::parse(request.body);
            const std::string message = body.at("input").back().at("content").get<std::string>();
            const std::size_t open = message.find("<<<\n") + 4;
            const std::size_t close = message.rfind("\n>>>");
            std::lock_guard<std::mutex> lock(received_mutex);
            received_text = message.substr(open, close - open);
            return message_reply(answer_json);
        });
        std::vector<std::wstring> failures;
        boost::signals2::scoped_connection failed =
            doc.action_failed.connect([&](const std::wstring& e) { failures.push_back(e); });

        const tmvc::position start = position_after(c.before);
        const tmvc::position end = position_after(c.before + c.selected);
        doc.selection.set_selection(start, end);
        agent->start_action(L"Rewrite");
        ASSERT_TRUE(support::wait_until([&] { return !changes_of(doc).empty() || !failures.empty(); }));
        ASSERT_TRUE(failures.empty()) << narrow(failures.front());

        {
            std::lock_guard<std::mutex> lock(received_mutex);
            EXPECT_TRUE(received_text == utf::to_utf8_lossy(c.selected)) << "the model got other text";
        }
        const std::wstring answered = c.before + c.answer + c.after;
        EXPECT_TRUE(doc.get_text() == answered) << "the answer went in otherwise";
        EXPECT_EQ(doc.history.undo_list().size(), c.selected.empty() && c.answer.empty() ? 0u : 1u);
        doc.controller.undo();
        EXPECT_TRUE(doc.get_text() == original) << "Undo gave other text back";
        doc.controller.redo();
        EXPECT_TRUE(doc.get_text() == answered) << "Redo gave other text back";
        doc.controller.undo();
        EXPECT_TRUE(doc.get_text() == original) << "the second Undo gave other text back";
    }
}

// A failed exchange ends the turn with the text the chat shows, whether it
// comes with the first request or after a tool has read the document.
TEST_F(openai_text_agent_test, server_errors_end_the_turn_and_leave_the_document_alone)
{
    struct row {
        const char* label;
        bool after_get_text;
        scripted_response reply;
        std::wstring error;
    };
    const std::string nested =
        R"({"error": {"message": "Incorrect API key provided: sk-proj-***cdef.", "type": "invalid_request_error", "param": null, "code": "invalid_api_key"}})";
    const std::vector<row> rows = {
        {"401 with a top-level message",
         false,
         {401, R"({"message": "Your API key was revoked."})"},
         L"Your API key was revoked."},
        {"401 with its message nested", true, {401, nested}, L"Incorrect API key provided: sk-proj-***cdef."},
        {"reply with no output",
         true,
         {200, R"({"id": "resp_2", "object": "response", "status": "incomplete", "output": []})"},
         L"no output in response"},
        {"reply with only a reasoning item",
         false,
         {200,
          R"({"id": "resp_2", "object": "response", "output": [{"type": "reasoning", "id": "rs_1", "summary": []}]})"},
         L"no output in response"},
    };
    const std::wstring text = L"First line\nsecond line";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.label);
        const std::string prefix = "/row" + std::to_string(i);
        text_document doc;
        doc.set_text(text);
        auto agent = start_agent(doc, prefix);
        ASSERT_TRUE(agent);
        if (r.after_get_text)
            server.on("POST", prefix + "/v1/responses", function_call_reply("call_read", "get_text", R"("{}")"));
        server.on("POST", prefix + "/v1/responses", r.reply);

        const auto result = run_turn(*agent, L"Improve it");

        ASSERT_TRUE(result);
        EXPECT_FALSE(result->value);
        EXPECT_EQ(result->error, r.error);
        EXPECT_EQ(requests_to(prefix + "/v1/responses").size(), r.after_get_text ? 2u : 1u);
        EXPECT_EQ(doc.get_text(), text);
        EXPECT_TRUE(doc.popups().empty());
        EXPECT_FALSE(doc.history.can_undo());
        EXPECT_EQ(log_lines(agent->get_log()), (std::vector<std::wstring>{L"user: Improve it"}));
        EXPECT_FALSE(agent->is_busy());
    }
}

// Whatever stops a running request (Cancel on the action's popup, the agent's
// end) aborts the exchange; nothing calls back and the text stays as it was.
TEST_F(openai_text_agent_test, stopped_requests_are_aborted_and_never_call_back)
{
    struct row {
        const char* label;
        bool action; // a text action, else a chat turn
        bool after_tool_call; // the pending request answers a tool call
        bool destroy_agent; // else Cancel on the action's popup
    };
    const std::vector<row> rows = {
        {"Cancel on the running action", true, false, false},
        {"agent destroyed while its action runs", true, false, true},
        {"agent destroyed before the first reply", false, false, true},
        {"agent destroyed while a tool's output is on its way", false, true, true},
    };
    const std::wstring text = L"quiet words\nmore words";
    scripted_response slow = message_reply(R"("too late")");
    slow.delay = std::chrono::seconds(60); // cut short when the server stops
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.label);
        const std::string prefix = "/stop" + std::to_string(i);
        text_document doc;
        doc.set_text(text);
        auto agent = start_agent(doc, prefix);
        ASSERT_TRUE(agent);
        if (r.after_tool_call)
            server.on("POST", prefix + "/v1/responses", function_call_reply("call_read", "get_text", R"("{}")"));
        server.on("POST", prefix + "/v1/responses", slow);
        std::vector<std::wstring> failures;
        boost::signals2::scoped_connection failed =
            doc.action_failed.connect([&](const std::wstring& e) { failures.push_back(e); });
        std::optional<async::async_result<std::wstring>> result;

        ai::agent::handle_type turn;
        if (r.action) {
            doc.selection.set_selection({0, 0}, {0, 5});
            agent->start_action(L"Shout");
        } else {
            turn = agent->send_message(L"Read it", [&](const async::async_result<std::wstring>& x) { result = x; });
        }
        const std::size_t sent = r.after_tool_call ? 2 : 1;
        ASSERT_TRUE(support::wait_until([&] { return requests_to(prefix + "/v1/responses").size() == sent; }));

        if (r.destroy_agent) {
            agent.reset();
        } else {
            ASSERT_EQ(doc.popups().size(), 1u);
            agent->cancel_action(dynamic_cast<const text_action*>(doc.popups().front().get()));
        }
        EXPECT_TRUE(doc.popups().empty());
        ASSERT_TRUE(support::wait_until([&] { return client.live_request_count() == 0; }));
        ASSERT_TRUE(support::drain_events()); // a stray completion would run now

        EXPECT_FALSE(result);
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(doc.get_text(), text);
        EXPECT_TRUE(doc.popups().empty());
        EXPECT_EQ(requests_to(prefix + "/v1/responses").size(), sent);
    }
}

TEST_F(openai_text_agent_test, failed_text_action_reports_the_server_text_once)
{
    text_document doc;
    doc.set_text(L"He go to school.");
    auto agent = start_agent(doc);
    ASSERT_TRUE(agent);
    std::vector<std::wstring> failures;
    boost::signals2::scoped_connection failed =
        doc.action_failed.connect([&](const std::wstring& e) { failures.push_back(e); });
    server.on("POST", "/v1/responses", {429, R"({"message": "Rate limit reached for requests"})"});

    doc.selection.set_selection({0, 0}, {0, 16});
    agent->start_action(L"Fix the grammar");
    ASSERT_TRUE(support::wait_until([&] { return !failures.empty(); }));

    EXPECT_EQ(failures, (std::vector<std::wstring>{L"Rate limit reached for requests"}));
    EXPECT_EQ(doc.get_text(), L"He go to school.");
    EXPECT_TRUE(doc.popups().empty());
    EXPECT_FALSE(doc.history.can_undo());
}

// What the service sees of each Responses request: the call ids it answers,
// whether it brings a user message, and the call the scripted reply made.
std::vector<support::conversation_step> conversation_of(const std::vector<support::recorded_request>& requests,
                                                        const std::vector<std::optional<std::string>>& replies,
                                                        const std::vector<bool>& failed)
{
    std::vector<support::conversation_step> steps;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        support::conversation_step step;
        const nlohmann::json body = nlohmann::json::parse(requests[i].body);
        for (const auto& item : body.at("input")) {
            if (item.at("type") == "function_call_output")
                step.outputs.push_back(item.at("call_id").get<std::string>());
            else if (item.at("type") == "message")
                step.has_message = true;
        }
        step.call = i < replies.size() ? replies[i] : std::nullopt;
        step.failed = i < failed.size() && failed[i];
        steps.push_back(std::move(step));
    }
    return steps;
}

// A model that keeps calling tools past the cap of a turn, then a request
// carrying a tool's output that fails: the conversation must stay usable, so
// the next message answers every call left open before it asks anything new.
TEST_F(openai_text_agent_test, a_turn_that_ends_before_every_call_has_its_output_leaves_the_chat_usable)
{
    text_document doc;
    doc.set_text(L"Short text.");
    auto agent = start_agent(doc);
    ASSERT_TRUE(agent);

    const int cap = ai::agent::max_tool_calls_per_turn;
    std::vector<std::optional<std::string>> calls; // the call each reply makes, in order
    std::vector<bool> failed;
    for (int i = 0; i <= cap; ++i) {
        const std::string id = "call_" + std::to_string(i);
        server.on("POST", "/v1/responses", function_call_reply(id, "get_text", R"("{}")"));
        calls.push_back(id);
        failed.push_back(false);
    }
    server.on("POST", "/v1/responses", function_call_reply("call_late", "get_text", R"("{}")"));
    calls.push_back("call_late");
    failed.push_back(false);
    server.on("POST", "/v1/responses", {500, R"({"error": {"message": "The server had an error"}})"});
    calls.push_back(std::nullopt);
    failed.push_back(true);
    server.on("POST", "/v1/responses", message_reply(R"("Hello again.")"));

    const auto stopped = run_turn(*agent, L"Read it again and again");
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->value);
    const auto broken = run_turn(*agent, L"Read it once");
    ASSERT_TRUE(broken);
    ASSERT_FALSE(broken->value);
    const auto answered = run_turn(*agent, L"Hello");
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answered->value) << narrow(answered->error);
    EXPECT_EQ(*answered->value, L"Hello again.");

    const auto requests = requests_to("/v1/responses");
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(cap) + 4);
    EXPECT_EQ(support::first_pairing_fault(conversation_of(requests, calls, failed)), "");
    // The messages of the two later turns: the outputs go first, in one request.
    const auto second = nlohmann::json::parse(requests[cap + 1].body).at("input");
    EXPECT_EQ(second, nlohmann::json::parse(R"([
        {"type": "function_call_output", "call_id": "call_64", "output": "error: the turn was stopped"},
        {"type": "message", "role": "user", "content": "Read it once"}])"));
    const auto third = nlohmann::json::parse(requests[cap + 3].body).at("input");
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0].at("call_id"), "call_late");
    EXPECT_EQ(third[0].at("output"), "error: " + narrow(broken->error));
    EXPECT_EQ(third[1].at("content"), "Hello");
    EXPECT_TRUE(agent->get_unanswered_calls().empty());
}

// The Responses endpoint of one conversation as the service keeps it: each
// call of the model gets exactly one output, and new input is taken only
// once every call has one. A request that breaks that is refused with HTTP
// 400 and the service's own texts, and nothing of it is taken. A request
// without "conversation" is a response of its own and meets none of it.
class pairing_responses {
public:
    struct planned {
        std::string call; // a call of get_text; empty: the final text
        std::string text_json = R"("Done.")";
        bool dropped = false; // the reply breaks off: the client never hears it
    };

    explicit pairing_responses(support::test_http_server& server, const std::string& prefix = {})
    {
        server.answer("POST", prefix + "/v1/responses",
                      [this](const support::recorded_request& request) { return respond(request); });
    }

    void plan(planned next)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        plan_.push_back(std::move(next));
    }
    // Whether the next replies of the conversation, or of a request apart, wait for release_held.
    void hold(bool conversation, bool apart)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_conversation_ = conversation;
        hold_apart_ = apart;
    }
    std::vector<support::conversation_step> steps() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return steps_;
    }

private:
    scripted_response refusal(const std::string& message)
    {
        return {400,
                R"({"error": {"message": ")" + message
                    + R"(", "type": "invalid_request_error", "param": "input", "code": null}})"};
    }

    scripted_response respond(const support::recorded_request& request)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const nlohmann::json body = nlohmann::json::parse(request.body);
        if (!body.contains("conversation")) {
            scripted_response apart = message_reply(R"("APART")");
            apart.held = hold_apart_;
            return apart;
        }
        support::conversation_step step;
        for (const auto& item : body.at("input")) {
            if (item.at("type") == "function_call_output")
                step.outputs.push_back(item.at("call_id").get<std::string>());
            else if (item.at("type") == "message")
                step.has_message = true;
        }
        std::string fault;
        std::set<std::string> left = open_;
        for (const std::string& id : step.outputs)
            if (!left.erase(id) && fault.empty())
                fault = "No tool call found for function call output with call_id " + id + ".";
        if (fault.empty() && step.has_message && !left.empty())
            fault = "No tool output found for function call " + *left.begin() + ".";
        if (!fault.empty()) {
            step.failed = true;
            steps_.push_back(step);
            return refusal(fault);
        }
        open_ = left;
        planned next;
        if (!plan_.empty()) {
            next = plan_.front();
            plan_.pop_front();
        }
        scripted_response reply;
        if (!next.call.empty()) {
            open_.insert(next.call);
            step.call = next.call;
            reply = function_call_reply(next.call, "get_text", R"("{}")");
        } else {
            reply = message_reply(next.text_json);
        }
        steps_.push_back(step);
        if (next.dropped)
            reply.drop_after = 10;
        reply.held = hold_conversation_;
        return reply;
    }

    mutable std::mutex mutex_;
    std::deque<planned> plan_;
    std::set<std::string> open_;
    std::vector<support::conversation_step> steps_;
    bool hold_conversation_ = false;
    bool hold_apart_ = false;
};

// The reply to the request that carried a tool's output breaks off after the
// service took it. The service then refuses that output a second time, so the
// next message, which carries it again as owed, is refused with HTTP 400: it
// goes again without the output, and the chat goes on.
TEST_F(openai_text_agent_test, a_lost_reply_to_an_output_leaves_the_chat_usable)
{
    text_document doc;
    doc.set_text(L"hi");
    auto agent = start_agent(doc);
    ASSERT_TRUE(agent);
    pairing_responses service(server);
    service.plan({"call_get"});
    service.plan({"", R"("It says hi.")", true});
    service.plan({"", R"("Hello again.")"});

    const auto broken = run_turn(*agent, L"What does it say?");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->value);
    const auto answered = run_turn(*agent, L"Hello");
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answered->value) << narrow(answered->error);
    EXPECT_EQ(*answered->value, L"Hello again.");
    const auto again = run_turn(*agent, L"Thanks");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->value) << narrow(again->error);

    EXPECT_EQ(support::first_pairing_fault(service.steps()), "");
    const auto requests = requests_to("/v1/responses");
    ASSERT_EQ(requests.size(), 5u);
    // The owed output went with "Hello" once; refused, "Hello" went alone.
    EXPECT_EQ(nlohmann::json::parse(requests[2].body).at("input").size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(requests[3].body).at("input"),
              nlohmann::json::parse(R"([{"type": "message", "role": "user", "content": "Hello"}])"));
    EXPECT_TRUE(agent->get_unanswered_calls().empty());
}

// A text action while a chat turn reads the document, with the two replies
// arriving in either order: the action goes apart from the conversation, so
// neither waits for good, the chat's call gets exactly its own output, and
// the action replaces the selection.
TEST_F(openai_text_agent_test, a_text_action_during_a_chat_turn_ends_in_either_order)
{
    for (const bool action_first : {true, false}) {
        SCOPED_TRACE(action_first ? "the action's reply first" : "the chat's replies first");
        const std::string prefix = action_first ? "/action_first" : "/chat_first";
        text_document doc;
        doc.set_text(L"He go to school.\nRead me.");
        auto agent = start_agent(doc, prefix);
        ASSERT_TRUE(agent);
        pairing_responses service(server, prefix);
        service.plan({"call_get"});
        service.plan({"", R"("It reads well.")"});
        // The reply that is to come second waits.
        service.hold(action_first, !action_first);
        std::vector<std::wstring> failures;
        boost::signals2::scoped_connection failed =
            doc.action_failed.connect([&](const std::wstring& e) { failures.push_back(e); });

        std::optional<async::async_result<std::wstring>> chat;
        auto turn = agent->send_message(L"Read it", [&](const async::async_result<std::wstring>& r) { chat = r; });
        doc.selection.set_selection({0, 0}, {0, 16});
        agent->start_action(L"Fix the grammar");
        const auto action_done = [&] { return !changes_of(doc).empty() || !failures.empty(); };
        if (action_first)
            ASSERT_TRUE(support::wait_until(action_done));
        else
            ASSERT_TRUE(support::wait_until([&] { return chat.has_value(); }));
        service.hold(false, false);
        server.release_held();
        ASSERT_TRUE(support::wait_until([&] { return chat.has_value() && action_done(); }));

        ASSERT_TRUE(chat->value) << narrow(chat->error);
        EXPECT_EQ(*chat->value, L"It reads well.");
        EXPECT_TRUE(failures.empty()) << narrow(failures.front());
        EXPECT_EQ(doc.get_text(), L"APART\nRead me.");
        EXPECT_EQ(support::first_pairing_fault(service.steps()), "");
        for (const auto& request : requests_to(prefix + "/v1/responses")) {
            const nlohmann::json body = nlohmann::json::parse(request.body);
            const bool is_action = body.at("input").at(0).value("content", std::string()).rfind("Instruction:", 0) == 0;
            EXPECT_EQ(body.contains("conversation"), !is_action) << request.body;
        }
        EXPECT_FALSE(agent->is_busy());
    }
}

} // namespace
} // namespace quobit::text
