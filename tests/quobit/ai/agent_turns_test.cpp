// Two turns of one agent at once, over a back-end that applies the service's
// pairing rule when a request arrives and hands the replies back in an order
// the test chooses: each turn keeps its own step, and a call is answered as
// stopped only when no turn can still answer it.

#include "quobit/ai/agent.h"

#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_request.h"
#include "quobit/ai/message_response.h"
#include "quobit/ai/owed_calls.h"
#include "quobit/ai/tool_group.h"
#include "quobit/ai/tools/tool.h"
#include "quobit/ai/tools/tool_def.h"
#include "support/call_pairing.h"
#include "support/fake_agent_impl.h"
#include "support/manual_event_queue.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quobit;

using read_def = ai::tools::tool_def<"read">;

// The service of one conversation: it judges each request by the pairing
// rule as it arrives, and holds the reply until the test lets it go. A
// message apart from the conversation is answered by itself.
class held_service {
public:
    struct reply {
        std::optional<std::string> call; // a function call
        std::wstring text; // else the final text, when the request was taken
        std::wstring error; // a refusal (HTTP 400)
    };

    // What the service answers a taken message, by its text, and a taken output, by its call id.
    std::map<std::wstring, reply> on_message;
    std::map<std::string, reply> on_output;
    // Calls that lack an output before the test starts.
    std::set<std::string> open_calls;

    struct held {
        reply answer;
        ai::agent_impl::response_completion completion;
        bool cancelled = false;
        bool delivered = false;
        std::string label;
    };

    reply arrive(const ai::agent_request& request, std::string& label)
    {
        support::conversation_step step;
        std::wstring message;
        bool apart = false;
        if (const auto* m = dynamic_cast<const ai::message_request*>(&request)) {
            for (const auto& call : m->unanswered_calls)
                step.outputs.push_back(call.call_id);
            step.has_message = true;
            message = m->message;
            apart = m->stands_apart;
            label = utf::to_utf8_lossy(m->message);
        } else if (const auto* r = dynamic_cast<const ai::function_call_result_request*>(&request)) {
            step.outputs.push_back(r->call_id);
            label = "output " + r->call_id;
        }
        if (apart)
            return {std::nullopt, L"apart: " + message, std::wstring()};
        reply answer;
        for (const std::string& id : step.outputs) {
            if (!open_calls.count(id)) {
                answer.error = L"No tool call found for function call output with call_id " + utf::from_utf8_lossy(id);
                break;
            }
        }
        if (answer.error.empty() && step.has_message) {
            std::set<std::string> left = open_calls;
            for (const std::string& id : step.outputs)
                left.erase(id);
            if (!left.empty())
                answer.error = L"No tool output found for function call " + utf::from_utf8_lossy(*left.begin()) + L".";
        }
        if (!answer.error.empty()) {
            step.failed = true;
            steps.push_back(step);
            return answer;
        }
        for (const std::string& id : step.outputs)
            open_calls.erase(id);
        answer = step.has_message ? on_message.at(message) : on_output.at(step.outputs.front());
        if (answer.call)
            open_calls.insert(*answer.call);
        step.call = answer.call;
        steps.push_back(step);
        return answer;
    }

    std::vector<support::conversation_step> steps;
    std::vector<std::shared_ptr<held>> replies;
};

class held_operation : public async::abstract_async_operation {
public:
    explicit held_operation(std::shared_ptr<held_service::held> held) : held_(std::move(held)) {}
    void cancel() override { held_->cancelled = true; }
    void release() override { delete this; }

private:
    std::shared_ptr<held_service::held> held_;
};

class held_agent_impl : public ai::agent_impl {
public:
    explicit held_agent_impl(held_service& service) : service_(service) {}

    handle_type send_request(std::unique_ptr<ai::agent_request>&& request,
                             const std::vector<const ai::tools::abstract_tool_def*>&, const std::wstring&,
                             const response_completion& completion) override
    {
        auto held = std::make_shared<held_service::held>();
        held->answer = service_.arrive(*request, held->label);
        held->completion = completion;
        service_.replies.push_back(held);
        return handle_type(new held_operation(held));
    }

private:
    held_service& service_;
};

class agent_turns_test : public ::testing::Test {
protected:
    agent_turns_test()
    {
        tools.add_tool(ai::tools::make_tool(
            queue, [this] { return std::wstring(L"text ") + std::to_wstring(++reads); }, read_def(L"Reads")));
    }

    // The replies that wait, in the order their requests went out.
    std::vector<std::shared_ptr<held_service::held>> waiting() const
    {
        std::vector<std::shared_ptr<held_service::held>> found;
        for (const auto& h : service.replies)
            if (!h->cancelled && !h->delivered)
                found.push_back(h);
        return found;
    }

    void deliver(const std::shared_ptr<held_service::held>& h)
    {
        h->delivered = true;
        async::async_result<std::unique_ptr<ai::agent_response>> result;
        if (!h->answer.error.empty()) {
            result.error = h->answer.error;
            result.status = 400;
        } else if (h->answer.call) {
            result.value = std::make_unique<ai::function_call_response>(*h->answer.call, L"read", L"{}");
        } else {
            result.value = std::make_unique<ai::message_response>(h->answer.text);
        }
        h->completion(std::move(result));
        queue.impl().run_pending();
    }

    // Lets the replies go, oldest first, until none waits.
    void deliver_all()
    {
        for (auto w = waiting(); !w.empty(); w = waiting())
            deliver(w.front());
    }

    ai::agent::completion_type recorder(std::vector<async::async_result<std::wstring>>& into)
    {
        return [&into](const async::async_result<std::wstring>& r) { into.push_back(r); };
    }

    support::manual_event_queue queue;
    ai::tool_group tools;
    held_service service;
    std::unique_ptr<ai::agent> agent = std::make_unique<ai::agent>(std::make_unique<held_agent_impl>(service));
    int reads = 0;
};

// A chat turn that reads twice, and a second message of the same conversation
// sent at each point of it, with the two replies then waiting let go in both
// orders. The chat turn always ends with its answer; the second message is
// either taken or refused, never answered in the chat's place; both end once;
// the service never sees a second output or a message beside an open call.
TEST_F(agent_turns_test, a_second_message_beside_a_chat_turn_never_breaks_it_in_any_order)
{
    // Where the second message goes out: before the chat's message, after it,
    // after the first output, after the second.
    for (int sent_after = 0; sent_after < 4; ++sent_after) {
        for (const bool second_first : {false, true}) {
            std::string label = "second message after step ";
            label += std::to_string(sent_after);
            label += second_first ? ", its reply first" : ", its reply last";
            SCOPED_TRACE(label);
            service = held_service();
            service.on_message[L"chat"] = {"c1", {}, {}};
            service.on_output["c1"] = {"c2", {}, {}};
            service.on_output["c2"] = {std::nullopt, L"chat done", {}};
            service.on_message[L"second"] = {std::nullopt, L"second done", {}};
            agent = std::make_unique<ai::agent>(std::make_unique<held_agent_impl>(service));
            std::vector<async::async_result<std::wstring>> chat, second;

            ai::agent::handle_type second_turn;
            const auto send_second = [&] { second_turn = agent->send_message(L"second", recorder(second)); };
            if (sent_after == 0)
                send_second();
            auto chat_turn = agent->send_message(L"chat", L"", &tools, recorder(chat));
            for (int step = 1; step < 4; ++step) {
                if (sent_after == step) {
                    send_second();
                    auto w = waiting();
                    if (second_first)
                        std::reverse(w.begin(), w.end());
                    for (const auto& h : w)
                        if (!h->delivered && !h->cancelled)
                            deliver(h);
                }
                // The chat's reply of this step.
                if (auto w = waiting(); !w.empty())
                    deliver(w.front());
            }
            deliver_all();

            ASSERT_EQ(chat.size(), 1u);
            ASSERT_TRUE(chat[0].value) << utf::to_utf8_lossy(chat[0].error);
            EXPECT_EQ(*chat[0].value, L"chat done");
            ASSERT_EQ(second.size(), 1u) << "the second message ends once";
            if (second[0].value)
                EXPECT_EQ(*second[0].value, L"second done");
            else
                EXPECT_NE(second[0].error.find(L"No tool output found for function call c"), std::wstring::npos)
                    << utf::to_utf8_lossy(second[0].error);
            EXPECT_EQ(support::first_pairing_fault(service.steps), "");
            EXPECT_TRUE(agent->get_unanswered_calls().empty());
            EXPECT_FALSE(agent->has_open_call());
        }
    }
}

// A message refused for a call that nobody answers any more (its reply was
// lost with an earlier run) is sent again with that call answered as stopped,
// while a chat turn of the same agent runs its tools: neither turn's step
// takes the other's place.
TEST_F(agent_turns_test, a_message_sent_again_and_a_chat_turn_keep_their_own_steps)
{
    for (const bool second_first : {false, true}) {
        SCOPED_TRACE(second_first ? "the refusal first" : "the chat's call first");
        service = held_service();
        service.open_calls = {"lost"};
        service.on_message[L"chat"] = {"c1", {}, {}};
        service.on_output["c1"] = {std::nullopt, L"chat done", {}};
        service.on_message[L"second"] = {std::nullopt, L"second done", {}};
        agent = std::make_unique<ai::agent>(std::make_unique<held_agent_impl>(service));
        std::vector<async::async_result<std::wstring>> chat, second;

        // The chat's message is refused for the lost call; no other request
        // is under way, so it answers the call and goes again.
        auto chat_turn = agent->send_message(L"chat", L"", &tools, recorder(chat));
        deliver(waiting().front());
        // The chat's message, sent again, is taken: the model calls a tool.
        // Meanwhile the second message goes out and meets the chat's call.
        auto second_turn = agent->send_message(L"second", recorder(second));
        auto w = waiting();
        ASSERT_EQ(w.size(), 2u);
        if (second_first)
            std::reverse(w.begin(), w.end());
        for (const auto& h : w)
            deliver(h);
        deliver_all();

        ASSERT_EQ(chat.size(), 1u);
        ASSERT_TRUE(chat[0].value) << utf::to_utf8_lossy(chat[0].error);
        EXPECT_EQ(*chat[0].value, L"chat done");
        ASSERT_EQ(second.size(), 1u);
        EXPECT_FALSE(second[0].value) << "refused while the chat's call is open";
        // The lost call was made in an earlier run.
        std::vector<support::conversation_step> steps = service.steps;
        steps.insert(steps.begin(), support::conversation_step{{}, true, "lost", false});
        EXPECT_EQ(support::first_pairing_fault(steps), "");
        EXPECT_TRUE(agent->get_unanswered_calls().empty());
    }
}

// A message apart from the conversation (a text action) carries none of the
// outputs owed and is never refused for the chat's calls, whatever the order.
TEST_F(agent_turns_test, a_message_apart_meets_no_call_of_the_conversation)
{
    for (const bool apart_first : {false, true}) {
        SCOPED_TRACE(apart_first ? "the action's reply first" : "the chat's reply first");
        service = held_service();
        service.on_message[L"chat"] = {"c1", {}, {}};
        service.on_output["c1"] = {std::nullopt, L"chat done", {}};
        agent = std::make_unique<ai::agent>(std::make_unique<held_agent_impl>(service));
        std::vector<async::async_result<std::wstring>> chat, action;

        auto chat_turn = agent->send_message(L"chat", L"", &tools, recorder(chat));
        auto action_turn = agent->send_message_apart(L"shout", L"be loud", recorder(action));
        auto w = waiting();
        if (apart_first)
            std::reverse(w.begin(), w.end());
        for (const auto& h : w)
            deliver(h);
        deliver_all();

        ASSERT_EQ(chat.size(), 1u);
        ASSERT_TRUE(chat[0].value);
        EXPECT_EQ(*chat[0].value, L"chat done");
        ASSERT_EQ(action.size(), 1u);
        ASSERT_TRUE(action[0].value);
        EXPECT_EQ(*action[0].value, L"apart: shout");
        EXPECT_EQ(support::first_pairing_fault(service.steps), "");
    }
}

// Two agents of one chat (two tabs) share one list of what it owes. A
// message of the second, refused for the first one's running call, leaves
// that call to its turn instead of answering it as stopped; once the first
// agent goes mid-turn, its call is owed as stopped and the second answers it.
TEST_F(agent_turns_test, agents_of_one_chat_share_what_it_owes)
{
    for (const bool refusal_first : {false, true}) {
        SCOPED_TRACE(refusal_first ? "the refusal first" : "the first tab's call first");
        service = held_service();
        service.on_message[L"first"] = {"c1", {}, {}};
        service.on_output["c1"] = {std::nullopt, L"first done", {}};
        service.on_message[L"second"] = {std::nullopt, L"second done", {}};
        service.on_message[L"third"] = {std::nullopt, L"third done", {}};
        auto owed = std::make_shared<ai::owed_calls>();
        agent = std::make_unique<ai::agent>(std::make_unique<held_agent_impl>(service), owed);
        auto other = std::make_unique<ai::agent>(std::make_unique<held_agent_impl>(service), owed);
        std::vector<async::async_result<std::wstring>> first, second, third;

        auto first_turn = agent->send_message(L"first", L"", &tools, recorder(first));
        auto second_turn = other->send_message(L"second", recorder(second));
        auto w = waiting();
        ASSERT_EQ(w.size(), 2u);
        if (refusal_first)
            std::reverse(w.begin(), w.end());
        for (const auto& h : w)
            deliver(h);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_FALSE(second[0].value) << "refused while the first tab's call is open";
        EXPECT_TRUE(other->get_unanswered_calls().empty()) << "the call stays the first tab's";

        // The first tab closes while its call's output is on its way.
        first_turn.cancel_and_release();
        agent.reset();
        auto third_turn = other->send_message(L"third", recorder(third));
        deliver_all();
        ASSERT_EQ(third.size(), 1u);
        EXPECT_TRUE(first.empty());
        EXPECT_EQ(support::first_pairing_fault(service.steps), "");
        EXPECT_TRUE(other->get_unanswered_calls().empty());
        other.reset();
    }
}

// A message refused for a call that no turn can answer (its reply was lost
// with an earlier run) goes again while a chat turn of the same agent runs its
// tool: the re-send and the chat's next step are each their own turn's, and
// neither cancels the other.
TEST_F(agent_turns_test, a_message_sent_again_beside_a_running_tool_keeps_its_own_step)
{
    support::fake_agent_script script;
    script.reply_function_call("c1", L"read", L"{}");
    script.reply_error(L"No tool output found for function call lost.", 400);
    script.reply_message(L"second done");
    script.reply_message(L"chat done");
    agent = std::make_unique<ai::agent>(std::make_unique<support::fake_agent_impl>(script, queue));
    std::vector<async::async_result<std::wstring>> chat, second;

    auto chat_turn = agent->send_message(L"chat", L"", &tools, recorder(chat));
    auto second_turn = agent->send_message(L"second", recorder(second));
    ASSERT_TRUE(queue.impl().run_one()); // the chat's call: its tool starts
    ASSERT_TRUE(queue.impl().run_one()); // the refusal: the second message goes again
    queue.impl().run_pending();

    ASSERT_EQ(chat.size(), 1u);
    ASSERT_TRUE(chat[0].value) << utf::to_utf8_lossy(chat[0].error);
    EXPECT_EQ(*chat[0].value, L"chat done");
    ASSERT_EQ(second.size(), 1u);
    ASSERT_TRUE(second[0].value) << utf::to_utf8_lossy(second[0].error);
    EXPECT_EQ(*second[0].value, L"second done");
    ASSERT_EQ(script.requests().size(), 4u);
    ASSERT_EQ(script.requests()[2].unanswered_calls.size(), 1u);
    EXPECT_EQ(script.requests()[2].unanswered_calls[0].call_id, "lost");
    EXPECT_EQ(script.requests()[3].call_id, "c1");
    EXPECT_EQ(reads, 1);
    // The script outlives the back-end made from it.
    agent.reset();
}

} // namespace
