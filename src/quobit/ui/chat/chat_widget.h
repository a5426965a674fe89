#pragma once

#include "quobit/ui/chat/chat_message_log_model.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

class QAction;
class QSplitter;
class QStackedWidget;

namespace quobit::ai {
class agent;
}

namespace quobit::ui {

class chat_input_widget;
class chat_message_log_widget;
class chat_unavailable_widget;
class selected_ai_chat;

// The chat panel's body: the log above the input, split by a handle whose
// position is remembered, and "Delete chat", which starts a new chat. While
// the selected document's chat could not be made, the reason, "Try again" and
// a new chat stand in place of the log, and a message sent tries again too: a
// chat that can never be read must not leave the document without assistant.
class chat_widget : public QWidget {
public:
    // The settings key of the splitter state.
    static constexpr const char* splitter_key = "ui/chat_widget/splitter2";

    chat_widget(selected_ai_chat& chat, QWidget* parent);
    ~chat_widget() override;

    // Shows the chat of `agent`; null shows nothing, or why the selected
    // document has no chat.
    void set_agent(ai::agent* agent);

    QAction* get_delete_chat_action() const { return delete_chat_action_; }
    QSplitter* get_splitter() const { return splitter_; }
    chat_message_log_widget* get_log_widget() const { return log_widget_; }
    chat_input_widget* get_input_widget() const { return input_widget_; }
    chat_unavailable_widget* get_unavailable_widget() const { return unavailable_widget_; }
    chat_message_log_model& get_model() { return model_; }

    QSize sizeHint() const override;

private:
    void ask_delete_chat();
    // Starts a new chat; a failure leaves the chat as it was and says why.
    void reset_chat();

    selected_ai_chat& chat_;
    QAction* delete_chat_action_ = nullptr;
    chat_message_log_model model_;
    QSplitter* splitter_ = nullptr;
    QStackedWidget* log_pane_ = nullptr;
    chat_message_log_widget* log_widget_ = nullptr;
    chat_unavailable_widget* unavailable_widget_ = nullptr;
    chat_input_widget* input_widget_ = nullptr;
    // Between before_agent_changed and agent_changed: the chat shown is being let
    // go, and what the selected chat says belongs to the one left.
    bool detached_ = false;
    boost::signals2::scoped_connection before_agent_changed_connection_;
    boost::signals2::scoped_connection agent_changed_connection_;
    boost::signals2::scoped_connection try_again_connection_;
    boost::signals2::scoped_connection new_chat_connection_;
    boost::signals2::scoped_connection retry_connection_;
};

} // namespace quobit::ui
