/*
 * Wraps changes to the log in signals that hand listeners a raw pointer.
 */
#include "quobit/text/interactive_log.h"

namespace quobit::text {

void interactive_log::add_message(std::unique_ptr<log_message> message)
{
    // Taken first, because the move below leaves `message` null.
    const log_message* added = message.get();
    before_message_added(added);
    simple_log::add_message(std::move(message));
    message_added(added);
}

bool interactive_log::remove_message(const log_message* message)
{
    // Owns the message until return, so listeners can still read it.
    const std::unique_ptr<log_message> removed = take_message(message);
    if (!removed)
        return false;
    message_removed(removed.get());
    return true;
}

} // namespace quobit::text
