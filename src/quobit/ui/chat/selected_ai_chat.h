#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>
#include <string>

namespace quobit {
class document_manager;
class loadable_document;
} // namespace quobit

namespace quobit::text {
class text_agent;
}

namespace quobit::ui {

// Follows the document manager's selection for the chat: tells when the agent
// shown must be let go and when another agent may be shown. A document still
// loading gives its agent only once it has loaded while still selected; a
// document whose chat is being made or reset gives none until the new chat is
// there, and one whose chat could not be made gives the reason instead.
class selected_ai_chat {
public:
    // The agent now shown must be let go.
    boost::signals2::signal<void()> before_agent_changed;
    // get_agent may now return another agent (or null).
    boost::signals2::signal<void()> agent_changed;

    explicit selected_ai_chat(document_manager& manager);

    // The agent of the selected AI document; null while none is selected, the
    // selected one is still loading, or its chat is not there.
    text::text_agent* get_agent() const;
    // Why the selected document has no chat, when it could not be made and is
    // not being made again; empty otherwise.
    std::wstring get_chat_error() const;

    // Lets the shown agent go and asks the selected document for a new chat;
    // agent_changed follows once the new chat is in place, or once the chat
    // is back as it was when no new one could be made; then `on_failure`
    // (if any) hears why.
    void reset_chat(std::function<void(const std::wstring& error)> on_failure = nullptr);
    // Whether the selected document's chat can be replaced by a new one: it
    // has an agent, or its chat could not be made. Not while another running
    // program has the chat: a new one would take the document's chat away
    // from under the user there.
    bool can_reset_chat() const;
    // Whether the selected document has no agent because another running
    // program has its chat.
    bool is_chat_elsewhere() const;
    // Asks the selected document to make the chat that it could not make;
    // agent_changed follows when the attempt starts and when it ends.
    void retry_chat();

private:
    void on_after_document_selected();

    document_manager* document_manager_;
    boost::signals2::scoped_connection before_selected_connection_;
    boost::signals2::scoped_connection after_selected_connection_;
    boost::signals2::scoped_connection loaded_connection_;
    boost::signals2::scoped_connection chat_changed_connection_;
    loadable_document* pending_document_ = nullptr;
};

} // namespace quobit::ui
