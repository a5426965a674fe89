#include "quobit/ui/chat/selected_ai_chat.h"

#include "quobit/documents/ai_document.h"
#include "quobit/session/document_content.h"
#include "quobit/session/document_manager.h"
#include "quobit/session/loadable_ai_document.h"
#include "quobit/session/loadable_document.h"

#include <utility>

namespace quobit::ui {

selected_ai_chat::selected_ai_chat(document_manager& manager) : document_manager_(&manager)
{
    before_selected_connection_ = manager.before_document_selected.connect([this] { before_agent_changed(); });
    after_selected_connection_ = manager.after_document_selected.connect([this] { on_after_document_selected(); });
    on_after_document_selected();
}

namespace {

// The selected AI document: the document itself, or the one that a loadable
// document has loaded; null for none, one still loading or another kind.
ai_document* selected_ai_document(const document_manager& manager)
{
    return content_as<ai_document>(manager.get_selected_document());
}

// The selected document's chat, while it loads and after; null for another kind.
loadable_ai_document* selected_chat_document(const document_manager& manager)
{
    return dynamic_cast<loadable_ai_document*>(manager.get_selected_document());
}

bool is_chat_pending(const document_manager& manager)
{
    loadable_ai_document* loadable = selected_chat_document(manager);
    return loadable && loadable->is_chat_pending();
}

} // namespace

text::text_agent* selected_ai_chat::get_agent() const
{
    ai_document* ai = selected_ai_document(*document_manager_);
    // An agent about to be replaced would take messages that vanish with it.
    if (!ai || is_chat_pending(*document_manager_))
        return nullptr;
    return ai->get_agent();
}

std::wstring selected_ai_chat::get_chat_error() const
{
    ai_document* ai = selected_ai_document(*document_manager_);
    if (!ai || ai->get_agent() || is_chat_pending(*document_manager_))
        return std::wstring();
    return ai->get_agent_error();
}

void selected_ai_chat::reset_chat(std::function<void(const std::wstring& error)> on_failure)
{
    loadable_ai_document* document = selected_chat_document(*document_manager_);
    before_agent_changed();
    if (document)
        document->reset_chat(std::move(on_failure));
}

bool selected_ai_chat::can_reset_chat() const
{
    // A chat that cannot be read may never come back: a new one is the way out.
    return get_agent() || (!get_chat_error().empty() && !is_chat_elsewhere());
}

bool selected_ai_chat::is_chat_elsewhere() const
{
    const loadable_ai_document* document = selected_chat_document(*document_manager_);
    return document && document->is_chat_elsewhere() && !get_chat_error().empty();
}

void selected_ai_chat::retry_chat()
{
    // There is no agent to let go: the document tells when the attempt starts.
    if (loadable_ai_document* document = selected_chat_document(*document_manager_))
        document->retry_chat();
}

void selected_ai_chat::on_after_document_selected()
{
    loaded_connection_.disconnect();
    chat_changed_connection_.disconnect();
    pending_document_ = nullptr;

    document* selected = document_manager_->get_selected_document();
    loadable_document* loadable = loadable_of(selected);
    if (!loadable) {
        agent_changed();
        return;
    }
    if (loadable_ai_document* chat_document = selected_chat_document(*document_manager_))
        chat_changed_connection_ = chat_document->chat_changed.connect([this] { agent_changed(); });
    if (content_as<ai_document>(selected)) {
        agent_changed();
        return;
    }
    pending_document_ = loadable;
    loaded_connection_ = loadable->loaded.connect([this](document* loaded) {
        if (pending_document_ && content_as<ai_document>(loaded))
            agent_changed();
    });
}

} // namespace quobit::ui
