#pragma once

#include "quobit/text/agent_log.h"

#include <memory>
#include <vector>

namespace quobit::text {

// A log that owns its messages, in the order they were added.
class simple_log : public agent_log {
public:
    void add_message(std::unique_ptr<log_message> message) override;

    const std::vector<std::unique_ptr<log_message>>& messages() const { return messages_; }

private:
    std::vector<std::unique_ptr<log_message>> messages_;
};

} // namespace quobit::text
