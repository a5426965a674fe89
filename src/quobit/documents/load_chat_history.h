#pragma once

#include "quobit/net/cloud_client.h"

#include <vector>

namespace quobit::text {
class text_agent;
}

namespace quobit {

// Appends the messages of a loaded chat history to the agent's log, in order,
// each announced to the log's listeners: a message whose role is exactly
// "user" or "USER" as a user message, every other one as an agent response.
void load_chat_history(text::text_agent& agent, const std::vector<net::cloud_client::chat_message>& history);

} // namespace quobit
