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
    : impl_(std::move(impl)), owed_(std::make_shared<owed_calls>(std::move(store)))
{}

agent::~agent()
{
    close_owed_calls();
    call_id_.clear();
    pending_operation_.cancel_and_release();
    impl_.reset();
}

void agent::close_owed_calls()
{
    owed_->close();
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
    return send_turn_message(std::make_shared<const turn_message>(turn_message{message, 0}), instructions, tools,
                             completion, on_first_reply);
}

agent::handle_type agent::send_turn_message(const message_type& message, const std::wstring& instructions,
                                            const tool_group* tools, const completion_type& completion,
                                            const std::function<void()>& on_first_reply)
{
    auto request = std::make_unique<message_request>(message->text);
    request->unanswered_calls = owed_->take_due();
    std::vector<std::string> ids;
    for (const unanswered_call& call : request->unanswered_calls)
        ids.push_back(call.call_id);
    // Even with no output to carry, the message's success settles the calls in doubt.
    auto carried = std::make_shared<carried_outputs>(owed_, std::move(ids), true);
    agent_impl::response_completion continuation =
        make_response_continuation(instructions, tools, completion, 0, std::move(carried), message);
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

agent_impl::response_completion agent::make_response_continuation(const std::wstring& instructions,
                                                                  const tool_group* tools,
                                                                  const completion_type& completion, int calls,
                                                                  carried_type carried, message_type message)
{
    return [self = this, instructions, tools, completion, calls, carried = std::move(carried),
            message = std::move(message)](response_result&& result) {
        self->on_response_received(std::move(result), instructions, tools, completion, calls, carried, message);
    };
}

void agent::on_response_received(response_result&& result, const std::wstring& instructions, const tool_group* tools,
                                 const completion_type& completion, int calls, const carried_type& carried,
                                 const message_type& message)
{
    if (!result.value && message && carried
        && send_again_after_refusal(result.error, result.status, instructions, tools, completion, carried, *message))
        return;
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
    const agent_response* response = result.value->get();
    if (const auto* message = dynamic_cast<const message_response*>(response)) {
        completion(async::async_result<std::wstring>{std::wstring(), message->text});
        return;
    }
    const auto* call = dynamic_cast<const function_call_response*>(response);
    if (!call) {
        // A back-end that answers with nothing usable would leave the turn hanging.
        completion(error_result(L"unexpected response from the AI service"));
        return;
    }
    owed_->called(call->call_id, call->name);
    if (calls >= max_tool_calls_per_turn) {
        owed_->give_back({call->call_id}, stopped_turn_output);
        async::async_result<std::wstring> stopped =
            error_result(L"the AI model called tools more than " + std::to_wstring(max_tool_calls_per_turn)
                         + L" times in one turn; the turn was stopped");
        stopped.code = stopped_turn_code;
        completion(stopped);
        return;
    }
    ++calls;

    call_id_ = call->call_id;
    call_name_ = call->name;
    abstract_tool* tool = tools ? tools->find_tool(call->name) : nullptr;
    if (!tool) {
        on_tool_execute_completed({std::wstring(), L"error: unknown tool '" + call->name + L"'"}, instructions, tools,
                                  completion, calls);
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
        on_tool_execute_completed(error_result(std::move(*failure)), instructions, tools, completion, calls);
        return;
    }

    auto continuation = [self = this, instructions, tools, completion, calls](async::async_result<std::wstring>&& r) {
        self->on_tool_execute_completed(std::move(r), instructions, tools, completion, calls);
    };
    handle_type handle;
    if (auto failure = failure_of([&] { handle = tool->execute(arguments, continuation); })) {
        owed_->give_back({call_id_}, L"error: " + *failure);
        completion(error_result(std::move(*failure)));
        return;
    }
    replace_pending_operation(std::move(handle));
}

void agent::on_tool_execute_completed(async::async_result<std::wstring>&& result, const std::wstring& instructions,
                                      const tool_group* tools, const completion_type& completion, int calls)
{
    std::wstring output = result.value ? std::move(*result.value) : L"error: " + result.error;
    // Until the service has the output, the call counts as unanswered.
    owed_->sending(call_id_);
    auto carried = std::make_shared<carried_outputs>(owed_, std::vector<std::string>{call_id_}, false);
    handle_type handle;
    if (auto failure = failure_of([&] {
            auto continuation = make_response_continuation(instructions, tools, completion, calls, carried, nullptr);
            const auto defs = tool_defs_of(tools);
            handle = impl_->send_request(std::make_unique<function_call_result_request>(call_id_, std::move(output)),
                                         defs, instructions, continuation);
        })) {
        carried->failed(*failure);
        completion(error_result(std::move(*failure)));
        return;
    }
    replace_pending_operation(std::move(handle));
}

bool agent::send_again_after_refusal(const std::wstring& error, int status, const std::wstring& instructions,
                                     const tool_group* tools, const completion_type& completion,
                                     const carried_type& carried, const turn_message& message)
{
    if (message.refusals >= max_refusals_per_message)
        return false;
    // The service took nothing of the refused request.
    if (const std::string id = refused_call_id(error); !id.empty()) {
        carried->refused();
        if (!owed_->refused(id))
            return false;
    } else if (status != refusal_status || !carried->held_back()) {
        return false;
    }
    auto again = std::make_shared<const turn_message>(turn_message{message.text, message.refusals + 1});
    handle_type handle;
    if (auto failure =
            failure_of([&] { handle = send_turn_message(again, instructions, tools, completion, nullptr); })) {
        completion(error_result(std::move(*failure)));
        return true;
    }
    replace_pending_operation(std::move(handle));
    return true;
}

void agent::replace_pending_operation(handle_type&& handle)
{
    // The new step is started first; the old one is the step whose completion
    // is running, or a finished one, so cancelling it stops nothing.
    pending_operation_.cancel_and_release();
    pending_operation_ = std::move(handle);
}

} // namespace quobit::ai
