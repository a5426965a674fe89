/*
 * Joins a text with a replaceable agent and its chat history. An agent arrives at construction or
 * through set_agent, and both replay the history into it; set_agent_error takes agent and history
 * away and keeps the reason instead. The text stays throughout, and its modified signal is passed
 * on as the document's.
 */
#include "quobit/documents/ai_text_document.h"

#include "quobit/documents/load_chat_history.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"

#include <stdexcept>
#include <utility>

namespace quobit {

ai_text_document::ai_text_document(std::unique_ptr<text::text_document>&& text,
                                   std::unique_ptr<text::text_agent>&& agent,
                                   std::vector<net::cloud_client::chat_message> history)
    : text_(std::move(text)), agent_(std::move(agent)), history_(std::move(history))
{
    // Reads the member, since the parameter `history` has already been moved from.
    if (agent_)
        load_chat_history(*agent_, history_);
    modified_connection_ = text_->modified_changed.connect([this](bool modified) { modified_changed(modified); });
}

ai_text_document::~ai_text_document()
{
    // Cut first, so that no signal from the text reaches a document already being taken apart.
    modified_connection_.disconnect();
    history_.clear();
    // The agent works on the text, so it goes first.
    agent_.reset();
    text_.reset();
}

bool ai_text_document::is_modified() const
{
    return text_->is_modified();
}

text::text_agent* ai_text_document::get_agent()
{
    return agent_.get();
}

const std::wstring& ai_text_document::get_agent_error() const
{
    return agent_error_;
}

text::text_agent& ai_text_document::get_text_agent()
{
    if (!agent_)
        throw std::logic_error("the document has no agent");
    return *agent_;
}

std::vector<net::cloud_client::chat_message>& ai_text_document::get_chat_history()
{
    return history_;
}

void ai_text_document::set_agent(std::unique_ptr<text::text_agent>&& agent,
                                 std::vector<net::cloud_client::chat_message>&& history)
{
    // The old agent is destroyed here, while its own history is still in place.
    agent_ = std::move(agent);
    history_ = std::move(history);
    agent_error_.clear();
    if (agent_)
        load_chat_history(*agent_, history_);
}

void ai_text_document::set_agent_error(std::wstring error)
{
    agent_.reset();
    history_.clear();
    agent_error_ = std::move(error);
}

} // namespace quobit
