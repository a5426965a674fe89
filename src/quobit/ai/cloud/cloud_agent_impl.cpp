/*
 * Translates between the agent's requests and responses and the chat calls of the cloud client.
 * send_request tells the kind of request by dynamic_cast and gives the client a handler that runs
 * on_reply, which turns the reply into a function call, a final message or an error for the
 * completion. pending_tool_calls_ links the two directions: on_reply stores the tool name of a
 * reported call, and send_request removes it when that call's output goes out.
 */
#include "quobit/ai/cloud/cloud_agent_impl.h"

#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_request.h"
#include "quobit/ai/message_response.h"

#include <utility>

namespace quobit {

cloud_agent_impl::cloud_agent_impl(net::cloud_client& client, std::wstring&& chat_id)
    : client_(&client), chat_id_(std::move(chat_id))
{}

cloud_agent_impl::handle_type cloud_agent_impl::send_request(
    std::unique_ptr<ai::agent_request>&& request, const std::vector<const ai::tools::abstract_tool_def*>& tools,
    const std::wstring& instructions, const response_completion& completion)
{
    static_cast<void>(tools);
    static_cast<void>(instructions);
    if (const auto* message = dynamic_cast<const ai::message_request*>(request.get())) {
        // Calls that earlier turns left unanswered are answered first, in the
        // same request: the service takes no new message while one has no result.
        std::vector<net::cloud_client::tool_result> earlier;
        for (const ai::unanswered_call& call : message->unanswered_calls) {
            // The unanswered call brings its own tool name, so the remembered one is dropped;
            // erasing an id that is not in the map does nothing.
            pending_tool_calls_.erase(call.call_id);
            earlier.push_back({call.call_id, call.name, call.output});
        }
        return client_->send_tools_message(chat_id_, earlier, message->message, wire_access_mode(),
                                           reply_handler(completion));
    }

    if (const auto* result = dynamic_cast<const ai::function_call_result_request*>(request.get())) {
        // The entry goes before the result does, so that a result that fails
        // or is cancelled leaves nothing behind. A call id that was never
        // reported goes out with an empty tool name, for the service to refuse.
        std::wstring tool_name;
        // With "c1" stored under the name "find", the result goes out with "find" and the entry is
        // gone; a second result for "c1" would go out with an empty name.
        if (auto entry = pending_tool_calls_.find(result->call_id); entry != pending_tool_calls_.end()) {
            tool_name = std::move(entry->second);
            pending_tool_calls_.erase(entry);
        }
        return client_->send_tools_result(chat_id_, result->call_id, tool_name, result->output, wire_access_mode(),
                                          reply_handler(completion));
    }
    return handle_type();
}

cloud_agent_impl::handle_type cloud_agent_impl::text_action(const std::wstring& prompt, std::wstring text,
                                                            const text_completion& completion)
{
    // The completion goes to the client directly, not through reply_handler, so a text action
    // never adds a pending call.
    return client_->text_action(prompt, std::move(text), completion);
}

net::cloud_client::callback_type<net::cloud_client::tools_message_response> cloud_agent_impl::reply_handler(
    const response_completion& completion)
{
    // The completion is captured by value because the reply may arrive after send_request has
    // returned and the caller's reference is gone.
    return [this, completion](const tools_result& reply) { on_reply(reply, completion); };
}

void cloud_agent_impl::on_reply(const tools_result& reply, const response_completion& completion)
{
    async::async_result<std::unique_ptr<ai::agent_response>> result;
    // The status and code travel with the error text, since the agent decides by the status
    // whether a refused message is sent again.
    if (!reply.value) {
        result.error = reply.error;
        result.status = reply.status;
        result.code = reply.code;
    } else if (reply.value->type == 1) {
        const auto& call = *reply.value;
        // The name is stored before the completion runs, because the completion may lead to
        // send_request with this call's result, which looks it up.
        pending_tool_calls_[call.call_id] = call.tool_name;
        result.value = std::make_unique<ai::function_call_response>(call.call_id, call.tool_name, call.arguments);
    } else {
        // Every type other than 1 is taken as the final text.
        result.value = std::make_unique<ai::message_response>(reply.value->content);
    }
    completion(std::move(result));
}

net::cloud_client::access_mode cloud_agent_impl::wire_access_mode() const
{
    switch (access_mode_) {
    case text::doc_access_mode::read:
        return net::cloud_client::access_mode::read;
    case text::doc_access_mode::write:
        return net::cloud_client::access_mode::write;
    case text::doc_access_mode::none:
        break;
    }
    // Reached for `none` and for a value outside the enumeration, so an unexpected mode grants no
    // access.
    return net::cloud_client::access_mode::none;
}

} // namespace quobit
