#pragma once

#include "quobit/text/agent_message.h"

#include <string>
#include <utility>

namespace quobit::text {

// The agent's final reply to a user message.
class agent_response : public agent_message {
public:
    agent_response() = default;
    explicit agent_response(std::wstring text) : text(std::move(text)) {}

    std::wstring text;
};

} // namespace quobit::text
