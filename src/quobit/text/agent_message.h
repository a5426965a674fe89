#pragma once

#include "quobit/text/log_message.h"

namespace quobit::text {

// Base of the log entries that come from the agent.
class agent_message : public log_message {};

} // namespace quobit::text
