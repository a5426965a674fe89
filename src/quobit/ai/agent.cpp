#include "quobit/ai/agent.h"

#include "quobit/ai/carried_outputs.h"
#include "quobit/ai/failure_text.h"
#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_request.h"
#include "quobit/ai/message_response.h"
#include "quobit/ai/owed_calls.h"
#include "quobit/ai/tool_group.h"
#include "quobit/ai/utf8_conversion.h"
#include "quobit/runtime/json_depth.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quobit::ai {

namespace {

std::vector<const tools::abstract_tool_def*> tool_defs_of(const tool_group* tools)
{
    return tools ? tools->get_tool_defs() : std::vector<const tools::abstract_tool_def*>();
}

async::async_result<std::wstring> error_result(std::wstring text)
{
    return {std::move(text), std::nullopt};
}

// The call id in a refusal of new input for a call without an output ("No tool
// output found for function call call_7."); empty for any other error.
std::string refused_call_id(const std::wstring& error)
{
    static const std::wstring marker = L"No tool output found for function call ";
    const std::size_t at = error.find(marker);
    if (at == std::wstring::npos)
        return {};
    std::wstring id;
    for (std::size_t i = at + marker.size(); i < error.size(); ++i) {
        const wchar_t c = error[i];
        if (c == L' ' || c == L'\n' || c == L'\t' || c == L'"' || c == L'\'')
            break;
        id += c;
    }
    // The sentence's own punctuation is no part of the id.
    while (!id.empty() && (id.back() == L'.' || id.back() == L',' || id.back() == L';' || id.back() == L':'))
        id.pop_back();
    std::string utf8;
    if (failure_of([&] { utf8 = to_utf8(id); }))
        return {};
    return utf8;
}

} // namespace

agent::agent(std::unique_ptr<agent_impl>&& impl, std::unique_ptr<owed_call_store> store)
    : agent(std::move(impl), std::make_shared<owed_calls>(std::move(store)))
{}

agent::agent(std::unique_ptr<agent_impl>&& impl, std::shared_ptr<owed_calls> owed)
    : impl_(std::move(impl)), owed_(owed ? std::move(owed) : std::make_shared<owed_calls>()), owner_(owed_->join())
{}

agent::~agent()
{
    close_owed_calls();
    // No step of a turn under way may reach the destroyed agent.
    const std::vector<turn_type> turns = std::move(turns_);
    turns_.clear();
    for (const turn_type& turn : turns) {
        turn->call_id.clear();
        turn->step.cancel_and_release();
    }
    impl_.reset();
}

void agent::close_owed_calls()
{
    owed_->close(owner_);
}

std::vector<unanswered_call> agent::get_unanswered_calls() const
{
    return owed_->due();
}

bool agent::has_open_call() const
{
    return owed_->has_open_call();
}

agent::handle_type agent::send_message(const std::wstring& message, const std::wstring& instructions,
                                       const tool_group* tools, const completion_type& completion)
{
    return start_turn(message, instructions, tools, completion, nullptr);
}

agent::handle_type agent::start_turn(const std::wstring& message, const std::wstring& instructions,
                                     const tool_group* tools, const completion_type& completion,
                                     const std::function<void()>& on_first_reply)
{
    const answer_completion answered = [completion](async::async_result<std::wstring>&& result) { completion(result); };
    return begin_turn(turn_message{message, 0, false}, instructions, tools, answered, on_first_reply);
}

agent::handle_type agent::send_message_apart(std::wstring message, const std::wstring& instructions,
                                             const answer_completion& completion)
{
    return begin_turn(turn_message{std::move(message), 0, true}, instructions, nullptr, completion, nullptr);
}

agent::handle_type agent::begin_turn(turn_message message, const std::wstring& instructions, const tool_group* tools,
                                     const answer_completion& completion, const std::function<void()>& on_first_reply)
{
    end_turn(nullptr);
    auto turn = std::make_shared<turn_state>();
    const turn_link link = turn;
    // The turn ends before its caller hears of it: the caller may destroy the agent.
    answer_completion own_completion = [self = this, link, completion](async::async_result<std::wstring>&& r) {
        const turn_type ended = link.lock();
        if (ended)
            self->end_turn(ended.get());
        if (!r.value && r.code.empty() && ended && ended->message_taken)
            r.code = taken_message_code;
        completion(std::move(r));
    };
    // A message apart is never sent again (nothing that the conversation owes
    // can be in its way), so its request takes the text; any other is kept
    // for sending again and the request gets a copy.
    std::wstring text = message.stands_apart ? std::move(message.text) : message.text;
    // Shared by the first request's continuation alone: once that is gone
    // unanswered (its caller cancelled the request), so is the turn.
    auto first_request = std::make_shared<const int>(0);
    turn->first_request = first_request;
    handle_type handle =
        send_turn_message(link, std::make_shared<const turn_message>(std::move(message)), std::move(text), instructions,
                          tools, own_completion, [first_request, on_first_reply] {
                              if (on_first_reply)
                                  on_first_reply();
                          });
    turns_.push_back(std::move(turn));
    return handle;
}

agent::handle_type agent::send_turn_message(const turn_link& turn, const message_type& message, std::wstring text,
                                            const std::wstring& instructions, const tool_group* tools,
                                            const answer_completion& completion,
                                            const std::function<void()>& on_first_reply)
{
    auto request = std::make_unique<message_request>(std::move(text));
    request->stands_apart = message->stands_apart;
    carried_type carried;
    if (!message->stands_apart) {
        request->unanswered_calls = owed_->take_due(owner_);
        std::vector<std::string> ids;
        for (const unanswered_call& call : request->unanswered_calls)
            ids.push_back(call.call_id);
        // Even with no output to carry, the message's success settles the calls in doubt.
        carried = std::make_shared<carried_outputs>(owed_, owner_, std::move(ids), true);
    }
    agent_impl::response_completion continuation =
        make_response_continuation(turn, instructions, tools, completion, 0, std::move(carried), message);
    if (on_first_reply) {
        continuation = [on_first_reply, next = std::move(continuation)](response_result&& result) {
            on_first_reply();
            next(std::move(result));
        };
    }
    const auto defs = tool_defs_of(tools);
    return impl_->send_request(std::move(request), defs, instructions, continuation);
}

agent::handle_type agent::send_message(const std::wstring& message, const std::wstring& instructions,
                                       const completion_type& completion)
{
    return send_message(message, instructions, nullptr, completion);
}

agent::handle_type agent::send_message(const std::wstring& message, const completion_type& completion)
{
    return send_message(message, std::wstring(), nullptr, completion);
}

agent_impl::response_completion agent::make_response_continuation(const turn_link& turn,
                                                                  const std::wstring& instructions,
                                                                  const tool_group* tools,
                                                                  const answer_completion& completion, int calls,
                                                                  carried_type carried, message_type message)
{
    return [self = this, turn, instructions, tools, completion, calls, carried = std::move(carried),
            message = std::move(message)](response_result&& result) {
        // A turn that is gone (its agent cancelled it) hears of nothing.
        if (const turn_type held = turn.lock())
            self->on_response_received(held, std::move(result), instructions, tools, completion, calls, carried,
                                       message);
    };
}

void agent::on_response_received(const turn_type& turn, response_result&& result, const std::wstring& instructions,
                                 const tool_group* tools, const answer_completion& completion, int calls,
                                 const carried_type& carried, const message_type& message)
{
    turn->replied = true;
    if (!result.value && message && carried
        && send_again_after_refusal(turn, result.error, result.status, instructions, tools, completion, carried,
                                    *message))
        return;
    if (result.value && message)
        turn->message_taken = true;
    if (carried) {
        if (result.value)
            carried->delivered();
        else
            carried->failed(result.error);
    }
    if (!result.value) {
        completion(error_result(result.error));
        return;
    }
    agent_response* response = result.value->get();
    if (auto* message = dynamic_cast<message_response*>(response)) {
        // Taken, not copied: the answer to a text action can be the whole text.
        completion(async::async_result<std::wstring>{std::wstring(), std::move(message->text)});
        return;
    }
    const auto* call = dynamic_cast<const function_call_response*>(response);
    // A message apart from the conversation has nowhere to answer a call.
    if (!call || !carried) {
        // A back-end that answers with nothing usable would leave the turn hanging.
        completion(error_result(L"unexpected response from the AI service"));
        return;
    }
    owed_->called(call->call_id, call->name, owner_);
    if (calls >= max_tool_calls_per_turn) {
        owed_->give_back({call->call_id}, stopped_turn_output, owner_);
        async::async_result<std::wstring> stopped =
            error_result(L"the AI model called tools more than " + std::to_wstring(max_tool_calls_per_turn)
                         + L" times in one turn; the turn was stopped");
        stopped.code = stopped_turn_code;
        completion(std::move(stopped));
        return;
    }
    ++calls;

    turn->call_id = call->call_id;
    turn->call_name = call->name;
    abstract_tool* tool = tools ? tools->find_tool(call->name) : nullptr;
    if (!tool) {
        on_tool_execute_completed(turn, {std::wstring(), L"error: unknown tool '" + call->name + L"'"}, instructions,
                                  tools, completion, calls);
        return;
    }

    // Arguments that cannot be converted or parsed are answered to the model
    // like any failed call, under the call's id; the turn goes on. Arguments
    // nested too deeply are refused before they are parsed: what the model
    // writes is text from outside like any reply.
    nlohmann::ordered_json arguments;
    if (auto failure = failure_of([&] {
            const std::string text = to_utf8(call->arguments);
            if (json_nesting_exceeds(text))
                throw std::invalid_argument("arguments nested deeper than " + std::to_string(max_json_depth)
                                            + " levels");
            arguments = nlohmann::ordered_json::parse(text);
        })) {
        on_tool_execute_completed(turn, error_result(std::move(*failure)), instructions, tools, completion, calls);
        return;
    }

    const turn_link link = turn_link(turn);
    auto continuation = [self = this, link, instructions, tools, completion,
                         calls](async::async_result<std::wstring>&& r) {
        if (const turn_type held = link.lock())
            self->on_tool_execute_completed(held, std::move(r), instructions, tools, completion, calls);
    };
    handle_type handle;
    if (auto failure = failure_of([&] { handle = tool->execute(arguments, continuation); })) {
        owed_->give_back({turn->call_id}, L"error: " + *failure, owner_);
        completion(error_result(std::move(*failure)));
        return;
    }
    replace_step(*turn, std::move(handle));
}

void agent::on_tool_execute_completed(const turn_type& turn, async::async_result<std::wstring>&& result,
                                      const std::wstring& instructions, const tool_group* tools,
                                      const answer_completion& completion, int calls)
{
    std::wstring output = result.value ? std::move(*result.value) : L"error: " + result.error;
    // Until the service has the output, the call counts as unanswered.
    owed_->sending(turn->call_id, owner_);
    auto carried = std::make_shared<carried_outputs>(owed_, owner_, std::vector<std::string>{turn->call_id}, false);
    handle_type handle;
    if (auto failure = failure_of([&] {
            auto continuation =
                make_response_continuation(turn_link(turn), instructions, tools, completion, calls, carried, nullptr);
            const auto defs = tool_defs_of(tools);
            handle =
                impl_->send_request(std::make_unique<function_call_result_request>(turn->call_id, std::move(output)),
                                    defs, instructions, continuation);
        })) {
        carried->failed(*failure);
        completion(error_result(std::move(*failure)));
        return;
    }
    replace_step(*turn, std::move(handle));
}

bool agent::send_again_after_refusal(const turn_type& turn, const std::wstring& error, int status,
                                     const std::wstring& instructions, const tool_group* tools,
                                     const answer_completion& completion, const carried_type& carried,
                                     const turn_message& message)
{
    if (message.refusals >= max_refusals_per_message)
        return false;
    // The service took nothing of the refused request.
    if (const std::string id = refused_call_id(error); !id.empty()) {
        carried->refused();
        if (!owed_->refused(id, owner_))
            return false;
    } else if (status != refusal_status || !carried->held_back()) {
        return false;
    }
    auto again = std::make_shared<const turn_message>(turn_message{message.text, message.refusals + 1, false});
    handle_type handle;
    if (auto failure = failure_of(
            [&] { handle = send_turn_message(turn, again, again->text, instructions, tools, completion, nullptr); })) {
        completion(error_result(std::move(*failure)));
        return true;
    }
    replace_step(*turn, std::move(handle));
    return true;
}

void agent::replace_step(turn_state& turn, handle_type&& handle)
{
    // The new step is started first; the old one is this turn's step whose
    // completion is running, or a finished one, so cancelling it stops nothing.
    turn.step.cancel_and_release();
    turn.step = std::move(handle);
}

void agent::end_turn(const turn_state* turn)
{
    std::erase_if(
        turns_, [turn](const turn_type& t) { return t.get() == turn || (!t->replied && t->first_request.expired()); });
}

} // namespace quobit::ai
