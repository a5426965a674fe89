#pragma once

#include "quobit/documents/ai_document.h"
#include "quobit/documents/text_document.h"
#include "quobit/net/cloud_client.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <vector>

namespace quobit::text {
class text_agent;
class text_document;
} // namespace quobit::text

namespace quobit {

// The part of a file or cloud document that joins its text with the AI
// assistant: owns the text document, the agent working on it and the chat
// history loaded for it. The history is replayed into the agent's log, and the
// text's modified state is the document's.
//
// The text never depends on the assistant: the document may have no agent
// (its chat is being prepared, or could not be made), and is edited and saved
// all the same. Whoever needs the agent asks `get_agent` at each use, since a
// new chat replaces it.
class ai_text_document : public virtual text_document, public virtual ai_document {
public:
    ~ai_text_document() override;

    bool is_modified() const override;
    text::text_agent* get_agent() override;
    const std::wstring& get_agent_error() const override;
    std::vector<net::cloud_client::chat_message>& get_chat_history() override;

    text::text_document& get_text_document() { return *text_; }
    const text::text_document& get_text_document() const { return *text_; }
    // The agent; throws std::logic_error while there is none.
    text::text_agent& get_text_agent();

    // Replaces the agent and the history (a new chat); the new history is
    // replayed into the new agent's log. The old agent goes, and with it its
    // popups; the text stays as it is.
    void set_agent(std::unique_ptr<text::text_agent>&& agent, std::vector<net::cloud_client::chat_message>&& history);
    // Leaves the document without an agent (and history) for the reason `error`.
    void set_agent_error(std::wstring error);

protected:
    // `agent` may be null: the document then waits for one.
    ai_text_document(std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
                     std::vector<net::cloud_client::chat_message> history);

private:
    std::unique_ptr<text::text_document> text_;
    std::unique_ptr<text::text_agent> agent_;
    std::vector<net::cloud_client::chat_message> history_;
    std::wstring agent_error_;
    boost::signals2::scoped_connection modified_connection_;
};

} // namespace quobit
