#pragma once

#include "quobit/ai/agent_request.h"
#include "quobit/ai/agent_response.h"
#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quobit::ai {

namespace tools {
class abstract_tool_def;
}

// An agent back-end: sends one request to the AI model.
class agent_impl {
public:
    using response_completion = std::function<void(async::async_result<std::unique_ptr<agent_response>>&&)>;
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;

    virtual ~agent_impl() = default;

    // Sends a message_request or a function_call_result_request with the tools
    // the model may call (not owned, valid during the call only) and the system
    // instructions (empty for none). Returns at once; the completion runs once,
    // later, with a response or an error text, never inside this call, and not
    // at all once the handle is cancelled. Failures are reported only through
    // the completion.
    virtual handle_type send_request(std::unique_ptr<agent_request>&& request,
                                     const std::vector<const tools::abstract_tool_def*>& tools,
                                     const std::wstring& instructions, const response_completion& completion) = 0;
};

} // namespace quobit::ai
