#pragma once

#include "quobit/text/log_message.h"

#include <memory>

namespace quobit::text {

// A message log. The agent only ever appends to it.
class agent_log {
public:
    virtual ~agent_log() = default;
    // Takes the message over.
    virtual void add_message(std::unique_ptr<log_message> message) = 0;
};

} // namespace quobit::text
