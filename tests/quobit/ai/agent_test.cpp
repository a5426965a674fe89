/*
 * Exercises an AI agent's turn loop without a network or real time: a script supplies the
 * backend's replies, and a manually driven event queue decides when each reply or tool output is
 * delivered. A test scripts the replies, sends a message, runs the queue, and then compares the
 * requests the script recorded, the results its completion collected and the calls still owed an
 * output. The script, queue and result list are shared fixture state, so replies must be scripted
 * before the send that consumes them. The later tests put a store behind the agent to follow owed
 * outputs across failures, refusals and the agent's destruction.
 */
#include "quobit/ai/agent.h"

#include "quobit/ai/owed_call_store.h"
#include "quobit/ai/tool_group.h"
#include "quobit/ai/tools/parameter.h"
#include "quobit/ai/tools/string.h"
#include "quobit/ai/tools/tool.h"
#include "quobit/ai/tools/tool_def.h"
#include "support/fake_agent_impl.h"
#include "support/manual_event_queue.h"
#include "support/nested_json.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quobit;
using ai::tools::parameter;
using ai::tools::tool_def;
using support::fake_agent_impl;
using support::fake_agent_script;

using echo_def = tool_def<"echo", parameter<ai::tools::string>>;
using count_def = tool_def<"count">;

// A tool that completes as it is told: with an error, or by throwing from execute.
class scripted_tool : public ai::abstract_tool {
public:
    // The queue is held by reference and must outlive the tool. When throws is true the error text
    // plays no part, because execute leaves before reading it.
    scripted_tool(async::event_queue& queue, std::wstring error, bool throws)
        : queue_(queue), error_(std::move(error)), throws_(throws)
    {}

    const ai::tools::abstract_tool_def* def() const override { return &def_; }
    std::wstring name() const override { return L"scripted"; }

    handle_type execute(const nlohmann::ordered_json&, const completion_type& completion) override
    {
        if (throws_)
            throw std::runtime_error("tool broke \xC3\xA9");
        // The completion arrives as a reference and the action runs later from the queue, so both
        // it and the error text are captured by copy. Completing through the queue keeps the
        // callback from running inside execute.
        return queue_.post_action([completion, error = error_] { completion({error, std::nullopt}); });
    }

private:
    async::event_queue& queue_;
    tool_def<"scripted"> def_{L"fails"};
    std::wstring error_;
    bool throws_;
};

// GoogleTest builds a new fixture for each test, so the agent, script and counters start fresh
// there. Loops over cases inside one test get no such reset and have to renew the script and
// results themselves.
class agent_test : public ::testing::Test {
protected:
    agent_test()
    {
        // The order of registration matters: requests are expected to list the tools as echo,
        // count, scripted. The handlers capture the fixture, so what they record can be checked
        // after the turn.
        tools.add_tool(ai::tools::make_tool(
            queue,
            [this](const std::wstring& text) {
                echoed.push_back(text);
                return L"echo " + text;
            },
            echo_def(L"Echoes", parameter<ai::tools::string>(L"text", L"what to echo"))));
        tools.add_tool(ai::tools::make_tool(
            queue,
            [this] {
                // The value returned here looks like an error on purpose: it lets a test check
                // that a successful output starting with "error: " is passed on unchanged.
                ++counted;
                return std::wstring(L"error: already prefixed");
            },
            count_def(L"Counts")));
        tools.add_tool(std::make_unique<scripted_tool>(queue, L"disk full", false));
    }

    ai::agent::completion_type completion()
    {
        // Copies the result into the fixture, so it can be examined after the turn and even after
        // the agent is gone. The size of the list shows whether a turn completed once, twice or
        // not at all.
        return [this](const async::async_result<std::wstring>& r) { results.push_back(r); };
    }

    // Sends the message and runs the event loop dry.
    void run_turn(const std::wstring& message, const ai::tool_group* group = nullptr,
                  const std::wstring& instructions = L"be brief")
    {
        // Taken before the send so that a completion called synchronously would show up as a
        // changed count. Comparing with the old size rather than zero lets a test run several
        // turns without clearing the results.
        const std::size_t before = results.size();
        auto handle = agent->send_message(message, instructions, group, completion());
        EXPECT_EQ(results.size(), before) << "completed inside send_message";
        queue.impl().run_pending();
    }

    std::vector<std::wstring> outputs() const
    {
        // Keeps the order in which the requests were sent and skips those that carry a user
        // message, leaving the tool outputs alone.
        std::vector<std::wstring> texts;
        for (const auto& r : script.requests())
            if (!r.is_message)
                texts.push_back(r.output);
        return texts;
    }

    support::manual_event_queue queue;
    fake_agent_script script;
    ai::tool_group tools;
    // Built from the queue and script, so it is declared after both; members are destroyed in
    // reverse order, which takes the agent down before them and before the tool group that turns
    // point to.
    std::unique_ptr<ai::agent> agent = std::make_unique<ai::agent>(std::make_unique<fake_agent_impl>(script, queue));
    std::vector<async::async_result<std::wstring>> results;
    std::vector<std::wstring> echoed;
    int counted = 0;
};

TEST_F(agent_test, final_message_ends_the_turn)
{
    script.reply_message(L"");
    run_turn(L"hello", &tools);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].error.empty());
    // An empty reply is still a success: the optional must hold an empty string, which differs
    // from holding nothing, as it does after an error.
    EXPECT_EQ(results[0].value, std::wstring());
    ASSERT_EQ(script.requests().size(), 1u);
    const auto& r = script.requests()[0];
    EXPECT_TRUE(r.is_message);
    EXPECT_EQ(r.message, L"hello");
    EXPECT_EQ(r.instructions, L"be brief");
    EXPECT_EQ(r.tool_names, (std::vector<std::string>{"echo", "count", "scripted"}));
}

TEST_F(agent_test, three_calls_make_four_requests)
{
    // One message and three outputs make four requests, since each output goes out in its own
    // request and brings the next reply. The second call checks that a tool without parameters
    // accepts a JSON null and that a non-ASCII call id comes back byte for byte.
    script.reply_function_call("call-1", L"echo", LR"({"text":"one"})");
    script.reply_function_call("call-\xC3\xA9", L"count", L"null");
    // Converted from UTF-16 so that the same text results whether wchar_t has 16 bits, where the
    // emoji takes a surrogate pair, or 32 bits.
    script.reply_function_call("call-3", L"echo", utf::from_utf16(u"{\"text\":\"\U0001F600 \u6587\"}"));
    script.reply_message(L"all done");
    run_turn(L"go", &tools);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"all done");
    EXPECT_EQ(echoed, (std::vector<std::wstring>{L"one", utf::from_utf16(u"\U0001F600 \u6587")}));
    EXPECT_EQ(counted, 1);

    const auto& requests = script.requests();
    ASSERT_EQ(requests.size(), 4u);
    std::vector<std::string> ids;
    for (const auto& r : requests) {
        // Instructions and tools are repeated with the requests that carry outputs, not just with
        // the message that opens the turn.
        EXPECT_EQ(r.instructions, L"be brief");
        EXPECT_EQ(r.tool_names, requests[0].tool_names);
        if (!r.is_message)
            ids.push_back(r.call_id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"call-1", "call-\xC3\xA9", "call-3"}));
    // A value that already begins with "error: " gets no second prefix.
    EXPECT_EQ(outputs(),
              (std::vector<std::wstring>{L"echo one", L"error: already prefixed",
                                         L"echo " + utf::from_utf16(u"\U0001F600 \u6587")}));
}

TEST_F(agent_test, failed_and_unknown_calls_are_answered_and_the_turn_goes_on)
{
    // A group whose echo handler records nothing. The case that uses it asks for a tool outside
    // the group, which must be reported as unknown.
    ai::tool_group read_only;
    read_only.add_tool(ai::tools::make_tool(
        queue, [](const std::wstring&) { return std::wstring(L"unused"); },
        echo_def(L"", parameter<ai::tools::string>(L"text", L""))));

    struct call_case {
        const char* label;
        const ai::tool_group* group;
        std::wstring name;
        std::wstring arguments;
        std::wstring output;
    };
    // The names show that lookup is exact, with no case folding or trimming. The parser's columns
    // count from one: the eight characters of {"text": put the end of input at column 9, and in
    // {"text":"a"} x the stray x is character 14. The surrogate is built at run time because a
    // universal character name in a literal may not denote one; it fails on conversion to UTF-8.
    const std::vector<call_case> cases = {
        {"no group", nullptr, L"echo", LR"({"text":"x"})", L"error: unknown tool 'echo'"},
        {"not offered", &read_only, L"insert_text", L"{}", L"error: unknown tool 'insert_text'"},
        {"case differs", &tools, L"Echo", L"{}", L"error: unknown tool 'Echo'"},
        {"trailing space", &tools, L"echo ", L"{}", L"error: unknown tool 'echo '"},
        {"tool error", &tools, L"scripted", L"{}", L"error: disk full"},
        {"not an object", &tools, L"echo", L"[]", L"expected JSON object for parameters"},
        {"reading failure", &tools, L"echo", L"{}", L"missing parameter 'text'"},
        {"invalid JSON", &tools, L"echo", L"{\"text\":",
         L"error: [json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing "
         L"value - unexpected end of input; expected '[', '{', or a literal"},
        {"trailing text", &tools, L"echo", LR"({"text":"a"} x)",
         L"error: [json.exception.parse_error.101] parse error at line 1, column 14: syntax error while parsing "
         L"value - invalid literal; last read: '\"a\"} x'; expected end of input"},
        {"empty arguments", &tools, L"echo", L"",
         L"error: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing "
         L"value - unexpected end of input; expected '[', '{', or a literal"},
        {"unpaired surrogate", &tools, L"echo", L"{\"text\":\"" + std::wstring(1, wchar_t(0xD83D)) + L"\"}",
         L"error: wstring_convert::to_bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Assigning over the script empties it in place, so the agent, which is kept for all the
        // cases, goes on reading from the same object. A failed call that damaged the agent would
        // therefore disturb the cases after it.
        script = fake_agent_script();
        results.clear();
        script.reply_function_call("id", c.name, c.arguments);
        script.reply_message(L"sorry");
        run_turn(L"try", c.group);
        // The first request is the message and the second carries the failed call's output. The
        // size is asserted because the next lines index the second entry.
        ASSERT_EQ(script.requests().size(), 2u);
        EXPECT_EQ(script.requests()[1].call_id, "id");
        EXPECT_EQ(script.requests()[1].output, c.output);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].value, L"sorry");
    }
    // The list was not cleared between cases, so this shows that the fixture's echo handler ran
    // for none of them, including those that named echo correctly but had bad arguments.
    EXPECT_TRUE(echoed.empty());
}

// Arguments are the model's text, from outside like any reply: nested too
// deeply, they are answered as an error without being parsed.
TEST_F(agent_test, arguments_nested_too_deeply_are_answered_as_an_error)
{
    struct row {
        std::size_t depth;
        std::wstring output;
    };
    // The rows stand on both sides of the limit of 256 named in the message: 255 levels reach the
    // tool and 257 do not. The last row is far beyond it and must get the same plain answer.
    const std::vector<row> rows = {
        {255, L"echo x"},
        {257, L"error: arguments nested deeper than 256 levels"},
        {200000, L"error: arguments nested deeper than 256 levels"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.depth);
        script = fake_agent_script();
        results.clear();
        // The outer object is itself one level, so the padding supplies depth - 1 more: a depth of
        // 255 uses 254 nested levels. The text parameter is valid in each row, which leaves the
        // depth as the one reason for a refusal.
        const std::string arguments = "{\"text\":\"x\",\"pad\":" + support::nested_json(r.depth - 1) + "}";
        // Widens byte by byte, which is correct just for ASCII text.
        script.reply_function_call("deep", L"echo", std::wstring(arguments.begin(), arguments.end()));
        script.reply_message(L"done");
        run_turn(L"go", &tools);
        ASSERT_EQ(script.requests().size(), 2u);
        EXPECT_EQ(script.requests()[1].call_id, "deep");
        EXPECT_EQ(script.requests()[1].output, r.output);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].value, L"done");
    }
    // Collected over all the rows: the single entry comes from the 255-level row, so the refused
    // rows did not reach the handler.
    EXPECT_EQ(echoed, std::vector<std::wstring>{L"x"});
}

// A model that keeps calling a tool with arguments that are refused would loop
// without end, one request after another: a turn runs at most the cap of tool
// calls, and the next call ends it with an error. The next turn counts afresh.
TEST_F(agent_test, a_turn_stops_at_the_cap_of_tool_calls)
{
    const int cap = ai::agent::max_tool_calls_per_turn;
    // Spells out 64 while the loops read the cap from the class. Changing the constant means
    // changing this text too, along with the other expectations that contain 64.
    const std::wstring stopped = L"the AI model called tools more than 64 times in one turn; the turn was stopped";
    struct row {
        int calls;
        std::optional<std::wstring> value;
        std::wstring error;
        std::size_t requests;
    };
    // The request count is the same in all rows: one message plus 64 outputs gives 65. With
    // exactly 64 calls the reply to the last output is the final message; with more, that reply is
    // call number 65, which is neither run nor answered in this turn.
    const std::vector<row> rows = {
        {cap, L"done", L"", static_cast<std::size_t>(cap) + 1},
        {cap + 1, std::nullopt, stopped, static_cast<std::size_t>(cap) + 1},
        {1000, std::nullopt, stopped, static_cast<std::size_t>(cap) + 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.calls);
        script = fake_agent_script();
        results.clear();
        for (int i = 0; i < r.calls; ++i)
            script.reply_function_call("call-" + std::to_string(i), L"echo", L"{}");
        script.reply_message(L"done");
        run_turn(L"go", &tools);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].value, r.value);
        EXPECT_EQ(results[0].error, r.error);
        ASSERT_EQ(script.requests().size(), r.requests);
        // Every call that ran was answered, each with the refusal of its arguments.
        EXPECT_EQ(script.requests().back().call_id, "call-" + std::to_string(cap - 1));
        EXPECT_EQ(script.requests().back().output, L"missing parameter 'text'");
    }
    EXPECT_TRUE(echoed.empty());

    // Runs on the agent whose previous turn was stopped. A count carried over from that turn would
    // end this one at its first tool call.
    script = fake_agent_script();
    results.clear();
    script.reply_function_call("again", L"echo", LR"({"text":"fresh"})");
    script.reply_message(L"fine");
    run_turn(L"go", &tools);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"fine");
}

// The service takes no new input of a conversation while one of the model's
// calls has no output. However a turn ends, every call it leaves without an
// output the service received is answered with an error by the next message.
std::vector<std::wstring> described(const std::vector<ai::unanswered_call>& calls)
{
    // Renders a call as "id name: output" so that whole lists can be compared as text. Ids are
    // widened byte by byte, which suits the ASCII ids used with it; a call without a name shows as
    // "id : output".
    std::vector<std::wstring> lines;
    for (const auto& call : calls)
        lines.push_back(std::wstring(call.call_id.begin(), call.call_id.end()) + L" " + call.name + L": "
                        + call.output);
    return lines;
}

TEST_F(agent_test, calls_a_turn_left_without_an_output_are_answered_by_the_next_message)
{
    ai::tool_group throwing;
    throwing.add_tool(std::make_unique<scripted_tool>(queue, L"", true));
    const int cap = ai::agent::max_tool_calls_per_turn;
    // The script is filled by a function rather than up front, because the loop first replaces the
    // script and would discard replies added earlier. The carried list is checked twice: as what
    // the agent holds after the turn, and as what the next message takes along.
    struct ending {
        const char* label;
        std::function<void()> script_turn;
        const ai::tool_group* group;
        std::wstring error;
        std::vector<std::wstring> carried;
    };
    const std::vector<ending> endings = {
        {"stopped at the cap of tool calls",
         [&] {
             // The bound is inclusive, giving 65 calls from call-0 to call-64. The first 64 are
             // answered by requests that succeed, which leaves call-64 alone without an output.
             for (int i = 0; i <= cap; ++i)
                 script.reply_function_call("call-" + std::to_string(i), L"echo", LR"({"text":"x"})");
         },
         &tools,
         L"the AI model called tools more than 64 times in one turn; the turn was stopped",
         {L"call-64 echo: error: the turn was stopped"}},
        {"the request carrying an output failed",
         [&] {
             // The output of a is known to have arrived because the reply to it was the call b.
             // The request with b's output then fails, so b alone is owed, and the text of that
             // failure replaces what the tool had returned.
             script.reply_function_call("a", L"echo", LR"({"text":"1"})");
             script.reply_function_call("b", L"count", L"{}");
             script.reply_error(L"The server did not answer in time");
         },
         &tools,
         L"The server did not answer in time",
         {L"b count: error: The server did not answer in time"}},
        {"the request carrying an output could not be sent",
         [&] {
             // The tool has run by the time the send throws, yet its result is not kept: the owed
             // output tells the model of the failed send instead of "echo 1".
             script.reply_function_call("a", L"echo", LR"({"text":"1"})");
             script.throw_on_request("send failed");
         },
         &tools,
         L"send failed",
         {L"a echo: error: send failed"}},
        {"the tool threw",
         [&] { script.reply_function_call("t", L"scripted", L"{}"); },
         &throwing,
         L"tool broke \u00e9",
         {L"t scripted: error: tool broke \u00e9"}},
    };
    for (const ending& e : endings) {
        SCOPED_TRACE(e.label);
        script = fake_agent_script();
        results.clear();
        e.script_turn();
        run_turn(L"go", e.group);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, e.error);
        EXPECT_EQ(described(agent->get_unanswered_calls()), e.carried);

        // The next message carries the outputs; once the service has them,
        // the message after it carries none.
        script.reply_message(L"fine");
        script.reply_message(L"fine again");
        // The turn that just ended left its own requests in the script, so the requests of the two
        // following messages are found relative to this position.
        const std::size_t first = script.requests().size();
        run_turn(L"next", &tools);
        run_turn(L"and next", &tools);
        // One result from the broken turn and one from each of the two later messages.
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[1].value, L"fine");
        ASSERT_EQ(script.requests().size(), first + 2);
        EXPECT_TRUE(script.requests()[first].is_message);
        EXPECT_EQ(described(script.requests()[first].unanswered_calls), e.carried);
        EXPECT_TRUE(script.requests()[first + 1].unanswered_calls.empty());
        EXPECT_TRUE(agent->get_unanswered_calls().empty());
    }
}

// The outputs stay owed until a request that carries them succeeds: a failed
// one hands them on with its error, a cancelled one as stopped.
TEST_F(agent_test, outputs_owed_outlive_a_failed_or_cancelled_message)
{
    // Sets up the debt: the call is received and run, but the request with its output fails, so a
    // stays owed with the text of that failure.
    script.reply_function_call("a", L"echo", LR"({"text":"1"})");
    script.reply_error(L"HTTP 502");
    run_turn(L"go", &tools);
    ASSERT_EQ(described(agent->get_unanswered_calls()), (std::vector<std::wstring>{L"a echo: error: HTTP 502"}));

    script.reply_error(L"no network");
    run_turn(L"retry", &tools);
    EXPECT_EQ(described(script.requests().back().unanswered_calls),
              (std::vector<std::wstring>{L"a echo: error: HTTP 502"}));
    // The owed output now quotes the newest failure: "HTTP 502" went out with the retry and was
    // replaced by "no network" when that failed too.
    EXPECT_EQ(described(agent->get_unanswered_calls()), (std::vector<std::wstring>{L"a echo: error: no network"}));

    script.reply_message(L"never");
    auto handle = agent->send_message(L"cancelled", L"", &tools, completion());
    // The send moves the owed calls into the request, so the agent reports none while it is under
    // way. They must come back if the request does not succeed, otherwise the call would stay
    // unanswered for good.
    EXPECT_TRUE(agent->get_unanswered_calls().empty()) << "carried by the request under way";
    handle.cancel_and_release();
    queue.impl().run_pending();
    EXPECT_EQ(described(agent->get_unanswered_calls()),
              (std::vector<std::wstring>{L"a echo: error: the turn was stopped"}));

    // Leaves "fine" as the sole scripted reply, so that the last turn cannot receive the one meant
    // for the cancelled message.
    script = fake_agent_script();
    script.reply_message(L"fine");
    results.clear();
    run_turn(L"last", &tools);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"fine");
    EXPECT_EQ(described(script.requests().back().unanswered_calls),
              (std::vector<std::wstring>{L"a echo: error: the turn was stopped"}));
    EXPECT_TRUE(agent->get_unanswered_calls().empty());
}

// The store of a conversation's owed calls, over a list the test keeps.
class listed_owed_calls : public ai::owed_call_store {
public:
    // The list belongs to the test and is held by reference, so it shows what the agent saved even
    // after the agent and this store have been destroyed.
    explicit listed_owed_calls(std::vector<ai::owed_call>& saved) : saved_(saved) {}
    std::vector<ai::owed_call> load() const override { return saved_; }
    // Replaces the whole list instead of adding to it, so saving an empty list is how a debt is
    // cleared.
    void save(const std::vector<ai::owed_call>& calls) override { saved_ = calls; }

private:
    std::vector<ai::owed_call>& saved_;
};

// The overload for stored calls adds " (in doubt)" when the output was sent and its fate is
// unknown, so a wrong flag fails the comparison just as a wrong text does.
std::vector<std::wstring> described(const std::vector<ai::owed_call>& calls)
{
    std::vector<std::wstring> lines;
    for (const auto& owed : calls)
        lines.push_back(std::wstring(owed.call.call_id.begin(), owed.call.call_id.end()) + L" " + owed.call.name + L": "
                        + owed.call.output + (owed.in_doubt ? L" (in doubt)" : L""));
    return lines;
}

// What a conversation owes goes with it, not with its agent: the next agent
// over the same store answers what is certainly owed ahead of its first
// message, and leaves alone an output that went out without an answer (a
// second output is refused as well) until the service takes new input.
TEST_F(agent_test, what_a_conversation_owes_outlives_its_agent)
{
    const int cap = ai::agent::max_tool_calls_per_turn;
    struct ending {
        const char* label;
        std::function<void()> run; // on `agent`, then the agent goes
        std::vector<std::wstring> saved;
        std::vector<std::wstring> carried;
    };
    const std::vector<ending> endings = {
        {"stopped at the cap of tool calls",
         [&] {
             for (int i = 0; i <= cap; ++i)
                 script.reply_function_call("call-" + std::to_string(i), L"echo", LR"({"text":"x"})");
             run_turn(L"go", &tools);
         },
         {L"call-64 echo: error: the turn was stopped"},
         {L"call-64 echo: error: the turn was stopped"}},
        {"the agent went while its tool ran",
         [&] {
             script.reply_function_call("t", L"echo", LR"({"text":"x"})");
             auto handle = agent->send_message(L"go", L"", &tools, completion());
             // A failed assertion returns from this lambda alone, and the loop goes on to destroy
             // the agent. GoogleTest's fatal assertions need a function returning void, which the
             // type of run provides.
             ASSERT_TRUE(queue.impl().run_one()); // the call; the tool's output is queued
         },
         {L"t echo: error: the turn was stopped"},
         {L"t echo: error: the turn was stopped"}},
        {"the agent went while the output was on its way",
         [&] {
             script.reply_function_call("t", L"echo", LR"({"text":"x"})");
             auto handle = agent->send_message(L"go", L"", &tools, completion());
             ASSERT_TRUE(queue.impl().run_one()); // the call
             // This one extra step is what separates the case from the one before it: once the
             // output has been sent, the service may have it, so the saved entry is marked in
             // doubt and the next agent does not send it.
             ASSERT_TRUE(queue.impl().run_one()); // the output goes out; its reply is queued
         },
         {L"t echo: error: the turn was stopped (in doubt)"},
         {}},
    };
    for (const ending& e : endings) {
        SCOPED_TRACE(e.label);
        std::vector<ai::owed_call> saved;
        script = fake_agent_script();
        results.clear();
        agent = std::make_unique<ai::agent>(std::make_unique<fake_agent_impl>(script, queue),
                                            std::make_unique<listed_owed_calls>(saved));
        e.run();
        // Destroys the agent first and runs the queue afterwards, so that actions it left behind
        // are delivered without it. The saved list is compared after both steps and would reveal a
        // late change.
        agent.reset();
        queue.impl().run_pending();
        EXPECT_EQ(described(saved), e.saved);

        // A second agent over the same list stands for the conversation being resumed. What it
        // carries can come from the store alone, as it has seen none of the earlier turn.
        agent = std::make_unique<ai::agent>(std::make_unique<fake_agent_impl>(script, queue),
                                            std::make_unique<listed_owed_calls>(saved));
        script.reply_message(L"fine");
        results.clear();
        run_turn(L"next", &tools);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].value, L"fine");
        ASSERT_TRUE(script.requests().back().is_message);
        EXPECT_EQ(described(script.requests().back().unanswered_calls), e.carried);
        // This holds for the in-doubt case as well, where nothing was carried: accepting the
        // message proves that no call was still waiting, so the doubtful entry can go.
        EXPECT_TRUE(saved.empty()) << "the service took new input: nothing is owed";
    }
}

// A message that the service refuses because a call lacks an output goes
// again with that call answered as stopped: a call whose output went out
// unanswered, or one whose reply never arrived at all (no tool name known).
TEST_F(agent_test, a_refusal_for_a_call_without_an_output_answers_it_and_sends_again)
{
    // The trailing true marks the output as in doubt, so the first message goes out without it.
    // The refusal that names "sent" settles the doubt.
    std::vector<ai::owed_call> saved = {{{"sent", L"echo", L"ok"}, true}};
    agent = std::make_unique<ai::agent>(std::make_unique<fake_agent_impl>(script, queue),
                                        std::make_unique<listed_owed_calls>(saved));
    // The id has to be picked out of free text: here it is followed by a full stop that is not
    // part of it, while the next refusal has text in front and nothing after.
    script.reply_error(L"No tool output found for function call sent.");
    script.reply_error(L"request 7: No tool output found for function call lost_1");
    script.reply_message(L"fine");
    run_turn(L"hello", &tools);

    // One result for three requests: the two refusals are handled within the turn and do not reach
    // the caller.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"fine");
    const auto& requests = script.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests)
        EXPECT_EQ(r.message, L"hello");
    EXPECT_TRUE(requests[0].unanswered_calls.empty());
    // The stored output "ok" is not reused; the call is answered as stopped.
    EXPECT_EQ(described(requests[1].unanswered_calls),
              (std::vector<std::wstring>{L"sent echo: error: the turn was stopped"}));
    // Calls add up over the attempts. The request that carried "sent" was refused, so that call is
    // carried again next to the newly named lost_1, whose tool name is empty.
    EXPECT_EQ(described(requests[2].unanswered_calls),
              (std::vector<std::wstring>{L"sent echo: error: the turn was stopped",
                                         L"lost_1 : error: the turn was stopped"}));
    EXPECT_TRUE(saved.empty());
}

// A request carrying an output can fail after the service took it (its reply
// timed out or broke off): the output, owed again, goes with the next message,
// and the service refuses a second output, under a text of its own. The
// message goes again without the outputs it carried, which wait in doubt: the
// service names any it still lacks, here the call that the lost reply made.
TEST_F(agent_test, a_message_refused_while_it_carried_outputs_goes_again_without_them)
{
    // The trailing false marks the output as certainly owed, so the first request carries it,
    // unlike an entry in doubt.
    std::vector<ai::owed_call> saved = {{{"taken", L"echo", L"error: The server did not answer in time"}, false}};
    agent = std::make_unique<ai::agent>(std::make_unique<fake_agent_impl>(script, queue),
                                        std::make_unique<listed_owed_calls>(saved));
    // The status 400 is what makes this a refusal; the sequence is then: carry "taken", be
    // refused, send with nothing, be told of "made_unheard", send with that call alone.
    script.reply_error(L"No tool call found for function call output with call_id taken.", 400);
    script.reply_error(L"No tool output found for function call made_unheard", 400);
    script.reply_message(L"fine");
    run_turn(L"hello", &tools);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"fine");
    const auto& requests = script.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests)
        EXPECT_EQ(r.message, L"hello");
    EXPECT_EQ(described(requests[0].unanswered_calls),
              (std::vector<std::wstring>{L"taken echo: error: The server did not answer in time"}));
    EXPECT_TRUE(requests[1].unanswered_calls.empty());
    EXPECT_EQ(described(requests[2].unanswered_calls),
              (std::vector<std::wstring>{L"made_unheard : error: the turn was stopped"}));
    // The success of the last request also clears "taken", which had been waiting in doubt and was
    // not sent a second time.
    EXPECT_TRUE(saved.empty());
}

// Only a refusal of a message that carried outputs sends it again: one that
// carried none, or a failure that is no refusal (the message itself may have
// been taken), ends the turn at once, and what it carried stays owed.
TEST_F(agent_test, other_failures_of_a_message_are_not_sent_again)
{
    struct row {
        const char* label;
        bool carries;
        int status;
        std::vector<std::wstring> owed_after;
    };
    // A status of 400 sends the message again just when it carried outputs, so the first row
    // carries none. Statuses 0 and 503 do not show that the message was rejected; their carried
    // call stays owed, certain rather than in doubt, with its text changed to the new error.
    const std::vector<row> rows = {
        {"refused, carrying nothing", false, 400, {}},
        {"no reply", true, 0, {L"a echo: error: down"}},
        {"service unavailable", true, 503, {L"a echo: error: down"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<ai::owed_call> saved;
        if (r.carries)
            saved.push_back({{"a", L"echo", L"error: the turn was stopped"}, false});
        script = fake_agent_script();
        results.clear();
        agent = std::make_unique<ai::agent>(std::make_unique<fake_agent_impl>(script, queue),
                                            std::make_unique<listed_owed_calls>(saved));
        script.reply_error(L"down", r.status);
        // Bait for an unwanted second attempt: a resend would take this reply and turn the
        // expected error into a value.
        script.reply_message(L"never");
        run_turn(L"hello", &tools);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, L"down");
        EXPECT_EQ(script.requests().size(), 1u);
        EXPECT_EQ(described(saved), r.owed_after);
    }
}

// A service that goes on refusing does not keep the turn going: after a few
// attempts the turn ends with its refusal, and any other error is not retried.
TEST_F(agent_test, refusals_end_the_turn_after_a_few_attempts_and_other_errors_at_once)
{
    // The inclusive bound scripts one refusal more than the limit, each naming a different call.
    // The ids run from c0 to c8, so the turn makes nine requests and reports the last refusal; the
    // literal c8 below ties the test to a limit of eight.
    for (int i = 0; i <= ai::agent::max_refusals_per_message; ++i)
        script.reply_error(L"No tool output found for function call c" + std::to_wstring(i));
    run_turn(L"hello", &tools);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, L"No tool output found for function call c8");
    EXPECT_EQ(script.requests().size(), static_cast<std::size_t>(ai::agent::max_refusals_per_message + 1));

    script = fake_agent_script();
    results.clear();
    // The same wording without a call id gives the agent nothing to answer, so the turn ends after
    // one request.
    script.reply_error(L"No tool output found");
    run_turn(L"again", &tools);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(script.requests().size(), 1u);
}

// The cap's error tells a stopped turn from a failed one by its code.
TEST_F(agent_test, a_turn_stopped_at_the_cap_says_so_by_its_code)
{
    for (int i = 0; i <= ai::agent::max_tool_calls_per_turn; ++i)
        script.reply_function_call("call-" + std::to_string(i), L"echo", LR"({"text":"x"})");
    // Stopping at the cap sends no further request, so this reply is left for the second turn,
    // which fails in the ordinary way and must have an empty code.
    script.reply_error(L"HTTP 502");
    run_turn(L"go", &tools);
    run_turn(L"again", &tools);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].code, ai::agent::stopped_turn_code);
    EXPECT_EQ(results[1].code, "");
}

TEST_F(agent_test, backend_error_ends_the_turn_after_tools_ran)
{
    // The message and the two outputs make three requests, and the third meets the error. The
    // reply still left in the script shows that no fourth request was made.
    script.reply_function_call("a", L"echo", LR"({"text":"1"})");
    script.reply_function_call("b", L"echo", LR"({"text":"2"})");
    script.reply_error(L"Server responded with HTTP error 500");
    script.reply_message(L"never");
    run_turn(L"go", &tools);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, L"Server responded with HTTP error 500");
    EXPECT_FALSE(results[0].value);
    EXPECT_EQ(echoed, (std::vector<std::wstring>{L"1", L"2"}));
    EXPECT_EQ(script.requests().size(), 3u);
    EXPECT_EQ(script.remaining_replies(), 1u);
}

TEST_F(agent_test, first_request_error_ends_the_turn)
{
    script.reply_error(L"no network");
    run_turn(L"go", &tools);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, L"no network");
}

TEST_F(agent_test, exceptions_in_the_loop_end_the_turn_with_their_text)
{
    ai::tool_group throwing;
    // An exception can start in the tool or in the backend, so the group holds a tool that throws
    // and one that works and lets the turn reach its second request.
    throwing.add_tool(std::make_unique<scripted_tool>(queue, L"", true));
    throwing.add_tool(ai::tools::make_tool(
        queue, [](const std::wstring&) { return std::wstring(L"fine"); },
        echo_def(L"", parameter<ai::tools::string>(L"text", L""))));

    struct exception_case {
        const char* label;
        std::wstring tool;
        bool second_request_throws;
        std::wstring error;
        std::size_t requests;
    };
    // The request that throws is counted too: the script records it before throwing, which gives
    // two requests in the second case against one when the tool itself throws.
    const std::vector<exception_case> cases = {
        {"execute throws", L"scripted", false, L"tool broke \u00e9", 1},
        {"send_request throws", L"echo", true, L"send failed", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script = fake_agent_script();
        results.clear();
        script.reply_function_call("id", c.tool, LR"({"text":"x"})");
        if (c.second_request_throws)
            script.throw_on_request("send failed");
        script.reply_message(L"never");
        run_turn(L"go", &throwing);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, c.error);
        EXPECT_FALSE(results[0].value);
        EXPECT_EQ(script.requests().size(), c.requests);
        // An ended turn must leave nothing in the queue that could act on it later.
        EXPECT_EQ(queue.impl().pending_count(), 0u);
    }
}

TEST_F(agent_test, reply_without_a_response_ends_the_turn)
{
    // The script gives no error text for this reply, so the message expected below cannot be one
    // passed through from the backend.
    script.reply_empty();
    run_turn(L"go", &tools);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, L"unexpected response from the AI service");
}

TEST_F(agent_test, destroyed_with_a_queued_tool_completion)
{
    script.reply_function_call("id", L"echo", LR"({"text":"x"})");
    script.reply_message(L"never");
    auto handle = agent->send_message(L"go", L"", &tools, completion());
    ASSERT_TRUE(queue.impl().run_one()); // the reply: the tool runs, its output is queued
    // The handler has already run inside the reply's action; what waits in the queue is its
    // completion.
    EXPECT_EQ(echoed.size(), 1u);
    EXPECT_EQ(queue.impl().pending_count(), 1u);
    agent.reset();
    // Checked before the queue runs: the backend goes with the agent and is not kept alive by the
    // queued action. That action must then find out that its agent is gone, and neither send the
    // output nor complete the turn.
    EXPECT_EQ(script.destroyed_impls(), 1);
    queue.impl().run_pending();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(script.requests().size(), 1u);
}

TEST_F(agent_test, destroyed_with_a_pending_result_request)
{
    script.reply_function_call("id", L"echo", LR"({"text":"x"})");
    script.reply_message(L"never");
    auto handle = agent->send_message(L"go", L"", &tools, completion());
    queue.impl().run_one(); // reply: tool runs
    queue.impl().run_one(); // tool output: the result request is sent
    // Confirms that the two steps above got as far as sending the output, so the agent is
    // destroyed while it waits for a reply rather than while a tool completion is queued.
    EXPECT_EQ(script.requests().size(), 2u);
    agent.reset();
    queue.impl().run_pending();
    EXPECT_TRUE(results.empty());
}

TEST_F(agent_test, handle_cancelled_before_the_first_reply)
{
    script.reply_function_call("id", L"echo", LR"({"text":"x"})");
    auto handle = agent->send_message(L"go", L"", &tools, completion());
    handle.cancel();
    queue.impl().run_pending();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(echoed.empty());
    // The request had already gone out when the handle was cancelled; cancelling suppresses the
    // reply, so neither the tool nor the completion runs.
    EXPECT_EQ(script.requests().size(), 1u);
}

TEST_F(agent_test, handle_cancelled_after_the_first_reply_no_longer_reaches_the_turn)
{
    script.reply_function_call("id", L"echo", LR"({"text":"x"})");
    script.reply_message(L"done");
    auto handle = agent->send_message(L"go", L"", &tools, completion());
    queue.impl().run_one();
    // The handle covers the first request alone. Once its reply has been delivered, cancelling has
    // no effect on the tool output or on later requests; destroying the agent is what ends a turn
    // at that stage.
    handle.cancel_and_release();
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"done");
}

TEST_F(agent_test, short_forms_send_no_tools_and_no_instructions)
{
    script.reply_function_call("id", L"echo", LR"({"text":"x"})");
    script.reply_message(L"one");
    script.reply_message(L"two");
    // The two shorter overloads differ in whether instructions are given. Neither passes a tool
    // group, so the echo call is answered as unknown even though the fixture owns such a tool.
    auto first = agent->send_message(L"a", completion());
    queue.impl().run_pending();
    auto second = agent->send_message(L"b", L"act", completion());
    queue.impl().run_pending();

    const auto& requests = script.requests();
    // Request 0 is message a, request 1 the output for its call, and request 2 message b.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].instructions, L"");
    EXPECT_TRUE(requests[0].tool_names.empty());
    EXPECT_EQ(requests[1].output, L"error: unknown tool 'echo'");
    EXPECT_EQ(requests[2].instructions, L"act");
    EXPECT_TRUE(requests[2].tool_names.empty());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].value, L"two");
}

TEST_F(agent_test, caller_may_destroy_the_agent_in_its_completion)
{
    script.reply_function_call("id", L"echo", LR"({"text":"x"})");
    script.reply_message(L"bye");
    auto handle = agent->send_message(L"go", L"", &tools, [this](const async::async_result<std::wstring>& r) {
        // The result comes in by reference, so it is copied before the agent is destroyed. The
        // lambda captures the fixture, not the agent, and stays usable after the reset.
        results.push_back(r);
        // Destroys the agent while it is still calling this completion, so the agent must not
        // touch its own members once the call returns.
        agent.reset();
    });
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(agent);
}

} // namespace
