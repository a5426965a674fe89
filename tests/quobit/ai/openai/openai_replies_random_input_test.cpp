// Random and mutated replies of the OpenAI API, up to 1 MB, through the
// back-end's readers, and random tool-call arguments through the agent's
// tool-call loop: nothing crashes or throws, every failure is an error value
// with its message, and every call is answered. PELKORA_RANDOM_REPLIES sets
// how many replies each seed makes (300 by default).

#include "quobit/ai/agent.h"
#include "quobit/ai/openai/openai_replies.h"
#include "quobit/ai/tool_group.h"
#include "quobit/ai/tools/parameter.h"
#include "quobit/ai/tools/string.h"
#include "quobit/ai/tools/tool.h"
#include "quobit/ai/tools/tool_def.h"
#include "support/fake_agent_impl.h"
#include "support/manual_event_queue.h"
#include "support/random_json_text.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <vector>

namespace quobit::ai::openai {
namespace {

// An unset, non-numeric, zero or negative value falls back to 300, so a wrong setting cannot turn
// the loops below into tests of nothing.
std::size_t replies_per_seed()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("PELKORA_RANDOM_REPLIES", &ok);
    return ok && count > 0 ? static_cast<std::size_t>(count) : 300;
}

// The seeds differ in shape on purpose: a conversation, an answer with a reasoning entry, a
// function call, `output` and `content` as objects instead of arrays, an error, and an object that
// is no known reply.
const std::vector<std::string> seeds = {
    R"({"id": "conv_1", "object": "conversation", "created_at": 1741900000, "metadata": {}})",
    R"({"id": "resp_1", "object": "response", "output": [{"type": "reasoning", "id": "rs_1", "summary": []},
        {"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "Done", "annotations": []}]}]})",
    R"({"output": [{"type": "function_call", "call_id": "call_A", "name": "echo", "arguments": "{\"text\": \"x\"}"}]})",
    R"({"output": {"a": {"type": "message", "role": "assistant", "content": {"b": {"type": "output_text", "text": "t"}}}}})",
    R"({"error": {"message": "Incorrect API key provided", "type": "invalid_request_error", "code": "invalid_api_key"}})",
    R"({"text": "x", "pad": [[[[1]]]]})",
};

const std::vector<std::string> keys = {"id",      "output",      "type",    "message",     "function_call", "role",
                                       "content", "output_text", "text",    "call_id",     "name",          "arguments",
                                       "error",   "code",        "details", "conversation"};

using echo_def = tools::tool_def<"echo", tools::parameter<tools::string>>;

TEST(openai_replies_random_input, random_and_mutated_replies_end_in_a_value_or_an_error)
{
    // Four of the ten entries are successes and six are failures, so both the readers and the
    // error path get their share of the bodies.
    const int statuses[] = {200, 200, 200, 201, 400, 401, 429, 500, 502, 503};
    const std::size_t count = replies_per_seed();
    // Fixed seeds, together with the seed and reply index in the messages, tell which body broke a
    // reader.
    for (const std::uint32_t seed : {11u, 12u, 13u}) {
        support::random_json_text random(seed, seeds, keys);
        for (std::size_t i = 0; i < count; ++i) {
            // The last of each fifty replies is a large one: with the default of 300 these are i =
            // 49, 99, 149, 199, 249 and 299. A count below 50 makes no large reply at all.
            const std::string body =
                i % 50 == 49 ? random.next_large(support::random_json_text::max_size) : random.next();
            const int status = statuses[random.pick(0, std::size(statuses) - 1)];
            const net::http_response reply{status, {}, body};
            // The status alone decides whether there is an error message. A 200 with an error
            // object in its body must give none, and a 500 with a sound body must still give one.
            const bool success = status >= 200 && status <= 299;
            std::optional<std::wstring> error;
            ASSERT_NO_THROW(error = openai_error_message(reply)) << "seed " << seed << ", reply " << i;
            EXPECT_EQ(error.has_value(), !success);

            async::async_result<std::unique_ptr<agent_response>> response;
            ASSERT_NO_THROW(response = read_responses_reply(reply)) << "seed " << seed << ", reply " << i;
            // Two booleans that differ mean that exactly one side is set: either a value with an
            // empty error, or no value with an error text.
            EXPECT_NE(static_cast<bool>(response.value), !response.error.empty()) << "seed " << seed << ", reply " << i;
            // The value is an optional around a unique_ptr, so an engaged optional could still
            // hold null. This rules that out for callers who test only the optional.
            if (response.value) {
                EXPECT_NE(response.value->get(), nullptr);
            }
            // The same body goes to the other reader too, whatever it was derived from, so each
            // reader also meets replies meant for the other.
            async::async_result<std::string> id;
            ASSERT_NO_THROW(id = read_conversation_reply(reply)) << "seed " << seed << ", reply " << i;
            EXPECT_NE(id.value.has_value(), !id.error.empty()) << "seed " << seed << ", reply " << i;
        }
    }
}

// What the model writes as a call's arguments is text from outside too: each
// call is answered, the turn goes on, whatever the text.
TEST(openai_replies_random_input, random_tool_call_arguments_are_answered_and_the_turn_goes_on)
{
    support::manual_event_queue queue;
    tool_group tools;
    // Counts over both seeds, as the tool group is built once and shared by the two agents.
    int echoed = 0;
    tools.add_tool(tools::make_tool(
        queue,
        [&echoed](const std::wstring& text) {
            ++echoed;
            return L"echo " + text;
        },
        echo_def(L"Echoes", tools::parameter<tools::string>(L"text", L"what to echo"))));

    const std::size_t count = replies_per_seed();
    for (const std::uint32_t seed : {21u, 22u}) {
        support::random_json_text random(seed, seeds, keys);
        support::fake_agent_script script;
        // Each seed gets its own script and agent, so the request count starts from zero. The
        // script is declared first and is therefore destroyed after the agent that uses it.
        agent turn_agent(std::make_unique<support::fake_agent_impl>(script, queue));
        std::size_t calls = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string arguments =
                i % 50 == 49 ? random.next_large(support::random_json_text::max_size) : random.next();
            // The random bytes need not be valid UTF-8, hence the lossy conversion. The ids run
            // call_0, call_1 and so on, so no two calls of a turn share one.
            script.reply_function_call("call_" + std::to_string(i), L"echo", utf::from_utf8_lossy(arguments));
            ++calls;
        }
        script.reply_message(L"done");
        std::optional<async::async_result<std::wstring>> result;
        // The callback writes to `result` by reference. `result` is declared before `handle`, so
        // it is still there when the handle is destroyed.
        auto handle = turn_agent.send_message(L"go", L"", &tools,
                                              [&](const async::async_result<std::wstring>& r) { result = r; });
        // One run of the queue has to carry the whole turn, through all the scripted calls to the
        // final message.
        ASSERT_NO_THROW(queue.impl().run_pending()) << "seed " << seed;
        ASSERT_TRUE(result);
        EXPECT_EQ(result->value, L"done") << "seed " << seed;
        // The first request carries "go" and each call's answer makes one more: 300 calls give 301
        // requests, the last of which is met with "done".
        ASSERT_EQ(script.requests().size(), calls + 1);
        // Starts at 1 because request 0 is the user's message and answers no call. Even a call
        // whose arguments were refused must send back some output, or the model would wait for it.
        for (std::size_t i = 1; i < script.requests().size(); ++i)
            EXPECT_FALSE(script.requests()[i].output.empty()) << "seed " << seed << ", call " << i;
    }
    // Without this the test would also pass if each call were refused before it reached the tool.
    EXPECT_GT(echoed, 0) << "some arguments were sound";
}

} // namespace
} // namespace quobit::ai::openai
