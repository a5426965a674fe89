#pragma once

#include "quobit/ai/agent_request.h"

#include <string>
#include <utility>

namespace quobit::ai {

// A user message that starts a turn.
class message_request : public agent_request {
public:
    message_request() = default;
    explicit message_request(std::wstring message) : message(std::move(message)) {}

    std::wstring message;
};

} // namespace quobit::ai
