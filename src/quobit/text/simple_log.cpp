#include "quobit/text/simple_log.h"

namespace quobit::text {

void simple_log::add_message(std::unique_ptr<log_message> message)
{
    messages_.push_back(std::move(message));
}

} // namespace quobit::text
