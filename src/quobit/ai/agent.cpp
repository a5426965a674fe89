#include "quobit/ai/agent.h"

#include "quobit/ai/carried_outputs.h"
#include "quobit/ai/failure_text.h"
#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_request.h"
#include "quobit/ai/message_response.h"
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

} // namespace

agent::agent(std::unique_ptr<agent_impl>&& impl) : impl_(std::move(impl)) {}

agent::~agent()
{
    call_id_.clear();
    pending_operation_.cancel_and_release();
    impl_.reset();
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
    auto request = std::make_unique<message_request>(message);
    carried_type carried;
    if (!unanswered_calls_->empty()) {
        request->unanswered_calls = std::exchange(*unanswered_calls_, {});
        carried = std::make_shared<carried_outputs>(unanswered_calls_, request->unanswered_calls);
    }
    agent_impl::response_completion continuation =
        make_response_continuation(instructions, tools, completion, 0, std::move(carried));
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
                                                                  carried_type carried)
{
    return
        [self = this, instructions, tools, completion, calls, carried = std::move(carried)](response_result&& result) {
            self->on_response_received(std::move(result), instructions, tools, completion, calls, carried);
        };
}

void agent::on_response_received(response_result&& result, const std::wstring& instructions, const tool_group* tools,
                                 const completion_type& completion, int calls, const carried_type& carried)
{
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
    if (calls >= max_tool_calls_per_turn) {
        unanswered_calls_->push_back({call->call_id, call->name, stopped_turn_output});
        completion(error_result(L"the AI model called tools more than " + std::to_wstring(max_tool_calls_per_turn)
                                + L" times in one turn; the turn was stopped"));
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
        unanswered_calls_->push_back({call_id_, call_name_, L"error: " + *failure});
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
    auto carried =
        std::make_shared<carried_outputs>(unanswered_calls_, carried_outputs::call_list{{call_id_, call_name_, {}}});
    handle_type handle;
    if (auto failure = failure_of([&] {
            auto continuation = make_response_continuation(instructions, tools, completion, calls, carried);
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

void agent::replace_pending_operation(handle_type&& handle)
{
    // The new step is started first; the old one is the step whose completion
    // is running, or a finished one, so cancelling it stops nothing.
    pending_operation_.cancel_and_release();
    pending_operation_ = std::move(handle);
}

} // namespace quobit::ai
