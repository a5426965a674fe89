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

protected:
    // Takes `message` out of the log and hands it over; null when the log does
    // not hold it.
    std::unique_ptr<log_message> take_message(const log_message* message);

private:
    std::vector<std::unique_ptr<log_message>> messages_;
};

} // namespace quobit::text
