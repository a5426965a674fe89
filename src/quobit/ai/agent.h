#pragma once

#include "quobit/ai/agent_impl.h"
#include "quobit/ai/agent_response.h"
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
class tool_group;

// Runs the tool-call loop of a conversation over an exchangeable back-end: sends
// the user's message, runs every tool that the model asks for, answers each
// call with the tool's output and hands the final text, or the first error, to
// the caller. One tool-calling turn at a time.
//
// A turn runs at most `max_tool_calls_per_turn` tool calls: a model that keeps
// calling tools (say, again and again with arguments that are refused) would
// otherwise go on without end, one request after another, and nothing in the
// chat lets the user stop a turn. The next call ends the turn with an error.
//
// The service refuses all new input of a conversation while one of the
// model's function calls has no output. A call that a turn leaves without one
// (the turn stopped before the tool ran, or the request carrying its output
// failed) gets an error output, which the next message carries.
class agent {
public:
    using completion_type = std::function<void(const async::async_result<std::wstring>&)>;
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;

    static constexpr int max_tool_calls_per_turn = 64;

    explicit agent(std::unique_ptr<agent_impl>&& impl);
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
    const std::vector<unanswered_call>& get_unanswered_calls() const { return *unanswered_calls_; }

protected:
    agent_impl* get_impl() const { return impl_.get(); }

    // The four-argument send_message; `on_first_reply` (when set) runs once the
    // back-end has answered the turn's first request, before the answer is
    // handled. From then on the returned handle no longer reaches the turn.
    handle_type start_turn(const std::wstring& message, const std::wstring& instructions, const tool_group* tools,
                           const completion_type& completion, const std::function<void()>& on_first_reply);

private:
    using response_result = async::async_result<std::unique_ptr<agent_response>>;

    using carried_type = std::shared_ptr<carried_outputs>;

    // `calls` is the number of tool calls the turn has run so far; it travels
    // with the turn, so a text action beside a chat turn counts on its own.
    // `carried` (may be null) holds the calls whose outputs the request carries.
    agent_impl::response_completion make_response_continuation(const std::wstring& instructions,
                                                               const tool_group* tools,
                                                               const completion_type& completion, int calls,
                                                               carried_type carried);

    void on_response_received(response_result&& result, const std::wstring& instructions, const tool_group* tools,
                              const completion_type& completion, int calls, const carried_type& carried);

    void on_tool_execute_completed(async::async_result<std::wstring>&& result, const std::wstring& instructions,
                                   const tool_group* tools, const completion_type& completion, int calls);

    void replace_pending_operation(handle_type&& handle);

    std::unique_ptr<agent_impl> impl_;
    handle_type pending_operation_;
    std::string call_id_;
    // The tool name of `call_id_`.
    std::wstring call_name_;
    // Shared with the continuations, which may outlive the agent.
    std::shared_ptr<std::vector<unanswered_call>> unanswered_calls_ = std::make_shared<std::vector<unanswered_call>>();
};

} // namespace quobit::ai
