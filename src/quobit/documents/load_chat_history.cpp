#include "quobit/documents/load_chat_history.h"

#include "quobit/text/agent_response.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/user_message.h"

#include <memory>

namespace quobit {

void load_chat_history(text::text_agent& agent, const std::vector<net::cloud_client::chat_message>& history)
{
    for (const net::cloud_client::chat_message& message : history) {
        // The service spells the user's role in either case; other spellings
        // are not the user's.
        if (message.role == L"user" || message.role == L"USER")
            agent.get_log().add_message(std::make_unique<text::user_message>(message.text));
        else
            agent.get_log().add_message(std::make_unique<text::agent_response>(message.text));
    }
}

} // namespace quobit
