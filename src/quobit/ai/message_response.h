#pragma once

#include "quobit/ai/agent_response.h"

#include <string>
#include <utility>

namespace quobit::ai {

// The model's final answer; it ends a turn.
class message_response : public agent_response {
public:
    message_response() = default;
    explicit message_response(std::wstring text) : text(std::move(text)) {}

    std::wstring text;
};

} // namespace quobit::ai
