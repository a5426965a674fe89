/*
 * Hosts a selected_chat_widget built without its own header, since the dock's title bar already
 * names the chat and takes its "Delete chat" action.
 */
#include "quobit/ui/chat/selected_chat_dock_widget.h"

#include "quobit/ui/chat/selected_chat_widget.h"

#include <QToolBar>

namespace quobit::ui {

selected_chat_dock_widget::selected_chat_dock_widget(selected_ai_chat& chat, QWidget* parent)
    : dock_widget(QDockWidget::tr("Chat"), parent)
{
    setObjectName("ui/selected_chat_dock_widget");
    chat_widget_ = new selected_chat_widget(chat, false, this);
    setWidget(chat_widget_);
}

selected_chat_dock_widget::~selected_chat_dock_widget() = default;

void selected_chat_dock_widget::add_title_bar_actions(QToolBar* toolbar)
{
    // Needs chat_widget_, so it must run after the constructor has set it.
    toolbar->addAction(chat_widget_->get_delete_chat_action());
}

} // namespace quobit::ui
