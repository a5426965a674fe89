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
// the caller.
//
// Several turns may run at once (a text action beside a chat turn): each turn
// holds its own current step and its own call, so no turn's step takes the
// place of another's.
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
// again with that call answered as stopped, unless a request of the
// conversation is still under way: its reply may bring that very call, which
// its turn answers. A request whose reply timed out or
// broke off may have been taken, though, and the service refuses a second
// output as well: a message refused (HTTP 400) for any other reason while it
// carried outputs is sent again without them, which wait for the service to
// name those it lacks.
class agent {
public:
    using completion_type = std::function<void(const async::async_result<std::wstring>&)>;
    // A completion that takes the answer over: the answer to a text action
    // can be as long as the whole text.
    using answer_completion = std::function<void(async::async_result<std::wstring>&&)>;
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;

    static constexpr int max_tool_calls_per_turn = 64;
    // The error code of a turn ended at `max_tool_calls_per_turn`: the message
    // went out and the model worked on it, it was not lost.
    static constexpr const char* stopped_turn_code = "turn_stopped";
    // The error code of a turn that failed after the service took its message
    // (a later step failed): the model worked on the message, it was not lost.
    static constexpr const char* taken_message_code = "message_taken";
    // How often one message is sent again after the service said that a call
    // of the conversation lacks an output.
    static constexpr int max_refusals_per_message = 8;
    // The HTTP status with which the service refuses a request that breaks
    // the pairing of calls and outputs.
    static constexpr int refusal_status = 400;

    // `store` (may be null) keeps the calls that the conversation owes beyond
    // this agent; the agent starts with what it holds.
    explicit agent(std::unique_ptr<agent_impl>&& impl, std::unique_ptr<owed_call_store> store = nullptr);
    // An agent of a conversation that other agents (of other tabs) may share:
    // `owed` is the one list of what the conversation owes (a new one when null).
    agent(std::unique_ptr<agent_impl>&& impl, std::shared_ptr<owed_calls> owed);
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

    // A message without tools that stands apart from the conversation (see
    // message_request::stands_apart): it carries none of the outputs owed,
    // and what the service says of the conversation's calls does not touch it.
    // The message is taken over (a text action's can hold the whole text)
    // and so is the answer.
    handle_type send_message_apart(std::wstring message, const std::wstring& instructions,
                                   const answer_completion& completion);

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
        bool stands_apart = false;
    };
    using message_type = std::shared_ptr<const turn_message>;

    // What one turn holds while it runs: the step it started last on its own
    // (the run of a tool, the request that answers a call, a message sent
    // again) and the call it is answering. The agent owns it; the turn's
    // continuations reach it through a weak pointer.
    struct turn_state {
        handle_type step;
        std::string call_id;
        // The tool name of `call_id`.
        std::wstring call_name;
        // The first request has been answered. Until then the caller holds
        // that request: the turn is gone once the request went unanswered.
        bool replied = false;
        // The service took the turn's message and answered it.
        bool message_taken = false;
        // Lives as long as the first request's continuation.
        std::weak_ptr<const void> first_request;
    };
    using turn_type = std::shared_ptr<turn_state>;
    using turn_link = std::weak_ptr<turn_state>;

    // Starts a turn with `message`; the completion ends it.
    handle_type begin_turn(turn_message message, const std::wstring& instructions, const tool_group* tools,
                           const answer_completion& completion, const std::function<void()>& on_first_reply);

    // Sends the turn's message, whose text the request takes (`text`), with
    // the outputs that are due ahead of it. `on_first_reply` (may be empty)
    // runs when its reply arrives.
    handle_type send_turn_message(const turn_link& turn, const message_type& message, std::wstring text,
                                  const std::wstring& instructions, const tool_group* tools,
                                  const answer_completion& completion, const std::function<void()>& on_first_reply);

    // `calls` is the number of tool calls the turn has run so far; it travels
    // with the turn, so a text action beside a chat turn counts on its own.
    // `carried` (may be null) holds the calls whose outputs the request
    // carries; `message` is set when the request starts the turn.
    agent_impl::response_completion make_response_continuation(const turn_link& turn, const std::wstring& instructions,
                                                               const tool_group* tools,
                                                               const answer_completion& completion, int calls,
                                                               carried_type carried, message_type message);

    void on_response_received(const turn_type& turn, response_result&& result, const std::wstring& instructions,
                              const tool_group* tools, const answer_completion& completion, int calls,
                              const carried_type& carried, const message_type& message);

    // The service refused the turn's message with `error` and `status`: when
    // that names a call without an output that may be answered, the message
    // goes again with it; when it is a refusal of a message that carried
    // outputs, again without them. False otherwise, and the turn fails.
    bool send_again_after_refusal(const turn_type& turn, const std::wstring& error, int status,
                                  const std::wstring& instructions, const tool_group* tools,
                                  const answer_completion& completion, const carried_type& carried,
                                  const turn_message& message);

    void on_tool_execute_completed(const turn_type& turn, async::async_result<std::wstring>&& result,
                                   const std::wstring& instructions, const tool_group* tools,
                                   const answer_completion& completion, int calls);

    // The turn's next step takes the place of its last one.
    static void replace_step(turn_state& turn, handle_type&& handle);
    // Forgets a turn that ended, and every turn whose first request went unanswered.
    void end_turn(const turn_state* turn);

    std::unique_ptr<agent_impl> impl_;
    // The turns under way.
    std::vector<turn_type> turns_;
    // Shared with the continuations, which may outlive the agent, and with
    // the other agents of the conversation.
    std::shared_ptr<owed_calls> owed_;
    // The number under which this agent joined `owed_`.
    int owner_ = 0;
};

} // namespace quobit::ai
