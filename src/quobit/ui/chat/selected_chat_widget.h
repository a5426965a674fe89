#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

class QAction;

namespace quobit::ui {

class chat_widget;
class selected_ai_chat;

// The chat of the selected document: a chat widget attached to the agent that
// the selected AI chat names, detached while it changes.
class selected_chat_widget : public QWidget {
public:
    selected_chat_widget(selected_ai_chat& chat, bool show_header, QWidget* parent);
    ~selected_chat_widget() override;

    QAction* get_delete_chat_action() const;
    chat_widget* get_chat_widget() const { return chat_widget_; }

private:
    selected_ai_chat& chat_;
    chat_widget* chat_widget_ = nullptr;
    boost::signals2::scoped_connection before_agent_changed_connection_;
    boost::signals2::scoped_connection agent_changed_connection_;
};

} // namespace quobit::ui
