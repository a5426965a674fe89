#pragma once

#include "quobit/text/simple_log.h"

#include <boost/signals2/signal.hpp>

namespace quobit::text {

// A log that announces every message added: `before_message_added` before the
// message is in the log, `message_added` once it is at the end of `messages()`.
// The pointers stay valid as long as the log.
class interactive_log : public simple_log {
public:
    void add_message(std::unique_ptr<log_message> message) override;

    boost::signals2::signal<void(const log_message*)> before_message_added;
    boost::signals2::signal<void(const log_message*)> message_added;
};

} // namespace quobit::text
