#pragma once

#include "quobit/ai/agent_impl.h"
#include "quobit/ai/agent_response.h"
#include "quobit/ai/owed_call_store.h"
#include "quobit/ai/unanswered_call.h"
#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quobit::ai {

class carried_outputs;
class owed_calls;
class tool_group;

// Runs the tool-call loop of a conversation over an exchangeable back-end: sends
// the user's message, runs every tool that the model asks for, answers each
// call with the tool's output and hands the final text, or the first error, to
// the caller. One tool-calling turn at a time.
//
// A turn runs at most `max_tool_calls_per_turn` tool calls: a model that keeps
// calling tools (say, again and again with arguments that are refused) would
// otherwise go on without end, one request after another, and nothing in the
// chat lets the user stop a turn. The next call ends the turn with an error
// whose code is `stopped_turn_code`.
//
// The service refuses all new input of a conversation while one of the
// model's function calls has no output. A call that a turn leaves without one
// (the turn stopped before the tool ran, or the request carrying its output
// failed) gets an error output, which the next message carries. With a store,
// what the conversation owes outlives this agent: the next agent of the same
// conversation starts with it. A message that the service refuses all the same
// because a call lacks an output (one whose reply never arrived, say) is sent
// again with that call answered as stopped. A request whose reply timed out or
// broke off may have been taken, though, and the service refuses a second
// output as well: a message refused (HTTP 400) for any other reason while it
// carried outputs is sent again without them, which wait for the service to
// name those it lacks.
class agent {
public:
    using completion_type = std::function<void(const async::async_result<std::wstring>&)>;
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;

    static constexpr int max_tool_calls_per_turn = 64;
    // The error code of a turn ended at `max_tool_calls_per_turn`: the message
    // went out and the model worked on it, it was not lost.
    static constexpr const char* stopped_turn_code = "turn_stopped";
    // How often one message is sent again after the service said that a call
    // of the conversation lacks an output.
    static constexpr int max_refusals_per_message = 8;
    // The HTTP status with which the service refuses a request that breaks
    // the pairing of calls and outputs.
    static constexpr int refusal_status = 400;

    // `store` (may be null) keeps the calls that the conversation owes beyond
    // this agent; the agent starts with what it holds.
    explicit agent(std::unique_ptr<agent_impl>&& impl, std::unique_ptr<owed_call_store> store = nullptr);
    // Cancels the step it holds, so no continuation reaches a destroyed agent,
    // then destroys the back-end.
    virtual ~agent();

    agent(const agent&) = delete;
    agent& operator=(const agent&) = delete;

    // Starts a turn with the tools of `tools` (none when null). Returns the handle
    // of the turn's first request; its holder cancels it before the agent goes
    // away. The later steps are held by the agent.
    handle_type send_message(const std::wstring& message, const std::wstring& instructions, const tool_group* tools,
                             const completion_type& completion);

    // The same without tools.
    handle_type send_message(const std::wstring& message, const std::wstring& instructions,
                             const completion_type& completion);

    // The same without instructions and tools.
    virtual handle_type send_message(const std::wstring& message, const completion_type& completion);

    // The calls of ended turns whose outputs the service has not received;
    // the next message carries them.
    std::vector<unanswered_call> get_unanswered_calls() const;
    // Whether one of the model's calls is being answered now: until its
    // output has gone in, the conversation takes no new input.
    bool has_open_call() const;

protected:
    agent_impl* get_impl() const { return impl_.get(); }

    // The agent goes: what the conversation owes stays as it is now. A
    // derived agent that cancels requests of its own as it goes calls this
    // first; the agent's own destructor does too.
    void close_owed_calls();

    // The four-argument send_message; `on_first_reply` (when set) runs once the
    // back-end has answered the turn's first request, before the answer is
    // handled. From then on the returned handle no longer reaches the turn.
    handle_type start_turn(const std::wstring& message, const std::wstring& instructions, const tool_group* tools,
                           const completion_type& completion, const std::function<void()>& on_first_reply);

private:
    using response_result = async::async_result<std::unique_ptr<agent_response>>;

    using carried_type = std::shared_ptr<carried_outputs>;

    // The message that starts a turn, kept for sending it again.
    struct turn_message {
        std::wstring text;
        // How often the service has refused it for a call without an output.
        int refusals = 0;
    };
    using message_type = std::shared_ptr<const turn_message>;

    // Sends the turn's message with the outputs that are due ahead of it.
    handle_type send_turn_message(const message_type& message, const std::wstring& instructions,
                                  const tool_group* tools, const completion_type& completion,
                                  const std::function<void()>& on_first_reply);

    // `calls` is the number of tool calls the turn has run so far; it travels
    // with the turn, so a text action beside a chat turn counts on its own.
    // `carried` (may be null) holds the calls whose outputs the request
    // carries; `message` is set when the request starts the turn.
    agent_impl::response_completion make_response_continuation(const std::wstring& instructions,
                                                               const tool_group* tools,
                                                               const completion_type& completion, int calls,
                                                               carried_type carried, message_type message);

    void on_response_received(response_result&& result, const std::wstring& instructions, const tool_group* tools,
                              const completion_type& completion, int calls, const carried_type& carried,
                              const message_type& message);

    // The service refused the turn's message with `error` and `status`: when
    // that names a call without an output that may be answered, the message
    // goes again with it; when it is a refusal of a message that carried
    // outputs, again without them. False otherwise, and the turn fails.
    bool send_again_after_refusal(const std::wstring& error, int status, const std::wstring& instructions,
                                  const tool_group* tools, const completion_type& completion,
                                  const carried_type& carried, const turn_message& message);

    void on_tool_execute_completed(async::async_result<std::wstring>&& result, const std::wstring& instructions,
                                   const tool_group* tools, const completion_type& completion, int calls);

    void replace_pending_operation(handle_type&& handle);

    std::unique_ptr<agent_impl> impl_;
    handle_type pending_operation_;
    std::string call_id_;
    // The tool name of `call_id_`.
    std::wstring call_name_;
    // Shared with the continuations, which may outlive the agent.
    std::shared_ptr<owed_calls> owed_;
};

} // namespace quobit::ai
