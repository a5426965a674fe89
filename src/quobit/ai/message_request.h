#pragma once

#include "quobit/ai/agent_request.h"
#include "quobit/ai/unanswered_call.h"

#include <string>
#include <utility>
#include <vector>

namespace quobit::ai {

// A user message that starts a turn.
class message_request : public agent_request {
public:
    message_request() = default;
    explicit message_request(std::wstring message) : message(std::move(message)) {}

    std::wstring message;
    // Calls of earlier turns without an output; a back-end sends their outputs
    // before the message, in the same request.
    std::vector<unanswered_call> unanswered_calls;
    // The message stands apart from the conversation (a text action, which
    // needs nothing of it): a back-end that can, sends it where the calls of
    // the conversation's turns cannot be in its way, and with nothing owed.
    bool stands_apart = false;
};

} // namespace quobit::ai
