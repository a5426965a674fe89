#pragma once

#include "quobit/ai/agent.h"
#include "quobit/text/doc_access_mode.h"

#include <QTextOption>
#include <QWidget>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <optional>

class QPlainTextEdit;

namespace quobit::text {
class log_message;
}

namespace quobit::ui {

class chat_message_log_model;
class chat_widget_toolbar;

// Where the user writes to the agent: an editor above the chat toolbar. Sends
// the trimmed text, one message at a time; Up and Down recall the user's
// earlier messages of the chat shown; the access choice goes to the text agent.
//
// A send belongs to the agent it went to: showing another agent lets it go
// (its answer still lands in its own log), and Send stays off while the shown
// text agent is busy, so one agent never runs two turns. A message that fails
// comes back into the input, unless the user has started another one; then it
// leaves the text agent's log too.
//
// While the chat could not be made the input stays open: a message sent then
// asks for the chat again (`retry_requested`) and waits for it, the input
// still open. It goes to the next agent set here; it comes back into the input
// when the chat fails again (with the error in a box) or when the chat shown is
// let go.
class chat_input_widget : public QWidget {
public:
    // A message waits for a chat that could not be made: it should be tried again.
    boost::signals2::signal<void()> retry_requested;

    chat_input_widget(chat_message_log_model& model, QWidget* parent);
    ~chat_input_widget() override;

    // Follows `agent`; null disables the whole widget (see set_chat_error).
    // A message waiting for a chat goes to `agent`.
    void set_agent(ai::agent* agent);
    // With no agent set: the chat could not be made, for `error`; an empty
    // error means that it is not there yet. A message waiting for the chat
    // comes back when `error` is not empty.
    void set_chat_error(const QString& error);
    // The chat shown is let go: a message waiting for it comes back into the input.
    void let_go_waiting_message();

    QPlainTextEdit* get_editor() const { return editor_; }
    chat_widget_toolbar* get_toolbar() const { return toolbar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_send_state();
    // Wraps anywhere while the text holds a long run with no place to break.
    void follow_long_runs(int from, int removed, int added);
    void send();
    void send_text(const QString& text);
    void on_send_completed(const QString& text, const async::async_result<std::wstring>& result);
    // Puts `text` back into the editor when the user has not started another
    // message; whether it did.
    bool give_back(const QString& text);
    void on_doc_access_mode_selected(text::doc_access_mode mode);
    void recall(int index);
    bool on_key_up();
    bool on_key_down();

    ai::agent* agent_ = nullptr;
    chat_message_log_model& model_;
    QPlainTextEdit* editor_ = nullptr;
    QTextOption::WrapMode word_wrap_ = QTextOption::WrapAtWordBoundaryOrAnywhere;
    chat_widget_toolbar* toolbar_ = nullptr;
    bool sending_ = false;
    // Why the chat could not be made, while no agent is set; empty otherwise.
    QString chat_error_;
    // A message sent while the chat could not be made, waiting for it.
    std::optional<QString> waiting_message_;
    ai::agent::handle_type pending_send_;
    // The log entry of the message being sent, in the log of `agent_`; null
    // for an agent that is not a text agent.
    const text::log_message* sent_entry_ = nullptr;
    // Tells the completion of a send that was let go from the current one.
    std::uint64_t send_generation_ = 0;
    int history_index_ = -1;
    bool recalling_ = false;
    boost::signals2::scoped_connection busy_connection_;
    boost::signals2::scoped_connection send_connection_;
    boost::signals2::scoped_connection access_connection_;
};

} // namespace quobit::ui
