#pragma once

#include "quobit/text/simple_log.h"

#include <boost/signals2/signal.hpp>

namespace quobit::text {

// A log that announces every message added: `before_message_added` before the
// message is in the log, `message_added` once it is at the end of `messages()`.
// A message is taken out again only when the user takes it back (a message
// that could not be sent); `message_removed` tells it once the message is no
// longer in `messages()`, while it still exists. The pointers stay valid as
// long as the log, or until their message is removed.
class interactive_log : public simple_log {
public:
    void add_message(std::unique_ptr<log_message> message) override;
    // Removes `message`; false, and nothing announced, when the log does not hold it.
    bool remove_message(const log_message* message);

    boost::signals2::signal<void(const log_message*)> before_message_added;
    boost::signals2::signal<void(const log_message*)> message_added;
    boost::signals2::signal<void(const log_message*)> message_removed;
};

} // namespace quobit::text
