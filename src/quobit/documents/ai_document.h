#pragma once

#include "quobit/documents/document.h"
#include "quobit/net/cloud_client.h"

#include <string>
#include <vector>

namespace quobit::text {
class text_agent;
}

namespace quobit {

// Facet of a document that has an AI agent and a chat history.
class ai_document : public virtual document {
public:
    ~ai_document() override;

    // The agent that works on this document; null while it has none (its chat
    // is still being prepared, or could not be).
    virtual text::text_agent* get_agent() = 0;
    // Why the document has no agent: the last failure to make its chat. Empty
    // while it has one, and until its first chat has failed.
    virtual const std::wstring& get_agent_error() const = 0;
    // The chat history the document was opened with, until a chat reset
    // replaces it together with the agent.
    virtual std::vector<net::cloud_client::chat_message>& get_chat_history() = 0;
};

} // namespace quobit
