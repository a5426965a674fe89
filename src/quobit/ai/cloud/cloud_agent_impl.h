#pragma once

#include "quobit/net/cloud_client.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/text_agent_impl.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quobit {

// The agent back-end over a chat session of the cloud service. A user message
// becomes a tools message, a tool's output a tool result, both with the access
// mode in force when they are sent; the service keeps the instructions and the
// tool definitions, so the ones the agent passes are not sent.
//
// The service's result form wants the tool name beside the call id, which the
// agent does not repeat: the back-end remembers the name of every tool call it
// reported until the result for that call id goes out.
//
// The reply handlers use this object: the owner cancels every operation it
// started before destroying it (the agent does).
class cloud_agent_impl : public text::text_agent_impl {
public:
    // The client is not owned and outlives the back-end.
    cloud_agent_impl(net::cloud_client& client, std::wstring&& chat_id);
    ~cloud_agent_impl() override = default;

    cloud_agent_impl(const cloud_agent_impl&) = delete;
    cloud_agent_impl& operator=(const cloud_agent_impl&) = delete;

    // An empty request, or one that is neither a message nor a tool result,
    // gives an empty handle and never calls back.
    handle_type send_request(std::unique_ptr<ai::agent_request>&& request,
                             const std::vector<const ai::tools::abstract_tool_def*>& tools,
                             const std::wstring& instructions, const response_completion& completion) override;

    // The service's ask operation; the chat session and the access mode play no part.
    handle_type text_action(const std::wstring& prompt, std::wstring text, const text_completion& completion) override;

    void set_doc_access_mode(text::doc_access_mode mode) override { access_mode_ = mode; }

    // The chat session the back-end talks to.
    const std::wstring& get_chat_id() const noexcept { return chat_id_; }

    // Call ids of tool calls reported and not yet answered (for tests).
    std::size_t pending_tool_call_count() const noexcept { return pending_tool_calls_.size(); }

private:
    using tools_result = async::async_result<net::cloud_client::tools_message_response>;

    net::cloud_client::callback_type<net::cloud_client::tools_message_response> reply_handler(
        const response_completion& completion);
    void on_reply(const tools_result& reply, const response_completion& completion);
    net::cloud_client::access_mode wire_access_mode() const;

    net::cloud_client* client_;
    std::wstring chat_id_;
    // Call id (UTF-8, as the service gave it) to tool name.
    std::map<std::string, std::wstring> pending_tool_calls_;
    text::doc_access_mode access_mode_ = text::doc_access_mode::none;
};

} // namespace quobit
