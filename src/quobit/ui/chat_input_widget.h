#pragma once

#include "quobit/ai/agent.h"
#include "quobit/text/doc_access_mode.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <cstdint>

class QPlainTextEdit;

namespace quobit::ui {

class chat_message_log_model;
class chat_widget_toolbar;

// Where the user writes to the agent: an editor above the chat toolbar. Sends
// the trimmed text, one message at a time; Up and Down recall the user's
// earlier messages of the chat shown; the access choice goes to the text agent.
//
// A send belongs to the agent it went to: showing another agent lets it go
// (its answer still lands in its own log), and Send stays off while the shown
// text agent is busy, so one agent never runs two turns.
class chat_input_widget : public QWidget {
public:
    chat_input_widget(chat_message_log_model& model, QWidget* parent);
    ~chat_input_widget() override;

    // Follows `agent`; null disables the whole widget.
    void set_agent(ai::agent* agent);

    QPlainTextEdit* get_editor() const { return editor_; }
    chat_widget_toolbar* get_toolbar() const { return toolbar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_send_state();
    void send();
    void on_send_completed(const async::async_result<std::wstring>& result);
    void on_doc_access_mode_selected(text::doc_access_mode mode);
    void recall(int index);
    bool on_key_up();
    bool on_key_down();

    ai::agent* agent_ = nullptr;
    chat_message_log_model& model_;
    QPlainTextEdit* editor_ = nullptr;
    chat_widget_toolbar* toolbar_ = nullptr;
    bool sending_ = false;
    ai::agent::handle_type pending_send_;
    // Tells the completion of a send that was let go from the current one.
    std::uint64_t send_generation_ = 0;
    int history_index_ = -1;
    bool recalling_ = false;
    boost::signals2::scoped_connection busy_connection_;
    boost::signals2::scoped_connection send_connection_;
    boost::signals2::scoped_connection access_connection_;
};

} // namespace quobit::ui
