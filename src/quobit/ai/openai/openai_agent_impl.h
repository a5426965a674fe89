#pragma once

#include "quobit/ai/agent_impl.h"
#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quobit::async {
class event_queue;
}

namespace quobit::net {
class http_client;
}

namespace quobit::ai::openai {

// The agent back-end that talks directly to the OpenAI Conversations and
// Responses API with the user's own key and model. The conversation history
// lives on the server: each request carries only the new input item, the
// conversation id, the instructions and the tool schemas.
//
// The key goes out only in the "Authorization" header; it is never logged and
// never part of an error text (a server that echoes it has it masked).
//
// Completions hold copies of what they use (never a pointer to the back-end),
// so a back-end may be destroyed while its requests are in flight; cancelling
// them is the business of whoever holds their handles.
class openai_agent_impl : public agent_impl {
public:
    using conversation_callback = std::function<void(async::async_result<std::unique_ptr<openai_agent_impl>>&&)>;

    // How long a request waits for the next byte of its answer before it fails
    // with the transport's time-out: a model may think for minutes before the
    // first byte of its answer.
    static constexpr std::chrono::seconds transfer_timeout{600};
    // A request whose texts (message, outputs of calls) hold up to this many
    // units goes out at once. The body of a longer one is made on a worker and
    // sent when it is ready, and a reply body longer than this many bytes is
    // read on a worker, so that a text action over a whole long text never
    // holds the window.
    static constexpr std::size_t text_sent_at_once = std::size_t(1) << 20;

    // A back-end bound to an existing conversation; with an empty id requests go
    // out without "conversation". The client and the queue are not owned and
    // outlive the back-end and its requests. The base URL is read now
    // (get_base_url).
    openai_agent_impl(net::http_client& client, async::event_queue& queue, const std::wstring& api_key,
                      const std::wstring& model, std::string conversation_id);

    // Creates a conversation on the server and delivers a back-end bound to it.
    // The callback runs once, later, unless the handle is cancelled first.
    static handle_type start_new_conversation(net::http_client& client, async::event_queue& queue,
                                              const std::wstring& api_key, const std::wstring& model,
                                              const conversation_callback& callback);

    // Sends one Responses request. A request or text that cannot be encoded is
    // not sent; its error arrives through the completion like every other
    // failure. Nothing is thrown.
    handle_type send_request(std::unique_ptr<agent_request>&& request,
                             const std::vector<const tools::abstract_tool_def*>& tools,
                             const std::wstring& instructions, const response_completion& completion) override;

    const std::string& get_conversation_id() const { return conversation_id_; }

    // The base URL that this back-end's requests go to.
    const std::string& get_api_base_url() const { return base_url_; }

private:
    openai_agent_impl(net::http_client& client, async::event_queue& queue, const std::wstring& api_key,
                      const std::wstring& model, std::string conversation_id, std::string base_url);

    net::http_client* client_;
    async::event_queue* queue_;
    std::wstring api_key_;
    std::wstring model_;
    std::string conversation_id_;
    std::string base_url_;
};

} // namespace quobit::ai::openai
