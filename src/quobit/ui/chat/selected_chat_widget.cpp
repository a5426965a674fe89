/*
 * Keeps one chat_widget for its whole life and only swaps the agent in it. A change comes in two
 * steps: before_agent_changed detaches the old agent, then agent_changed attaches whatever
 * get_agent returns, which may be null.
 */
#include "quobit/ui/chat/selected_chat_widget.h"

#include "quobit/text/text_agent.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/selected_ai_chat.h"
#include "quobit/ui/widgets/panel_header_widget.h"

#include <QVBoxLayout>

namespace quobit::ui {

selected_chat_widget::selected_chat_widget(selected_ai_chat& chat, bool show_header, QWidget* parent)
    : QWidget(parent), chat_(chat)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Created ahead of the header, which takes its action; the layout still puts the header on
    // top.
    chat_widget_ = new chat_widget(chat_, this);
    if (show_header) {
        auto* header = new panel_header_widget(QWidget::tr("Chat"), nullptr);
        header->add_action(chat_widget_->get_delete_chat_action());
        layout->addWidget(header);
    }
    layout->addWidget(chat_widget_);
    before_agent_changed_connection_ = chat_.before_agent_changed.connect([this] { chat_widget_->set_agent(nullptr); });
    agent_changed_connection_ = chat_.agent_changed.connect([this] { chat_widget_->set_agent(chat_.get_agent()); });
    // The signals tell only of later changes, so the current agent is fetched here.
    chat_widget_->set_agent(chat_.get_agent());
}

selected_chat_widget::~selected_chat_widget() = default;

QAction* selected_chat_widget::get_delete_chat_action() const
{
    return chat_widget_->get_delete_chat_action();
}

} // namespace quobit::ui
