/*
 * Keeps the messages in a vector of owning pointers and finds the one to hand back by its address.
 */
#include "quobit/text/simple_log.h"

#include <algorithm>
#include <utility>

namespace quobit::text {

void simple_log::add_message(std::unique_ptr<log_message> message)
{
    messages_.push_back(std::move(message));
}

std::unique_ptr<log_message> simple_log::take_message(const log_message* message)
{
    const auto it = std::find_if(messages_.begin(), messages_.end(),
                                 [message](const std::unique_ptr<log_message>& m) { return m.get() == message; });
    if (it == messages_.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the message with its slot.
    std::unique_ptr<log_message> taken = std::move(*it);
    messages_.erase(it);
    return taken;
}

} // namespace quobit::text
