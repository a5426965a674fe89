#pragma once

#include <QWidget>

#include <boost/signals2/signal.hpp>

class QLabel;
class QPushButton;

namespace quobit::ui {

// Shown in place of the chat log while the selected document's chat could not
// be made: why, "Try again", and "Start new chat" for a chat that will never
// be read again. While another window of the program has the chat, it says
// that the chat comes once that window lets it go, and offers no new chat,
// which would take the chat away from the user there.
class chat_unavailable_widget : public QWidget {
public:
    // "Try again" was clicked.
    boost::signals2::signal<void()> try_again_requested;
    // "Start new chat" was clicked.
    boost::signals2::signal<void()> new_chat_requested;

    explicit chat_unavailable_widget(QWidget* parent);
    ~chat_unavailable_widget() override;

    // Shows `error`, cut like every message from outside; `elsewhere`: the
    // chat is open in another window.
    void set_error(const QString& error, bool elsewhere = false);

    QLabel* get_error_label() const { return error_label_; }
    QLabel* get_elsewhere_label() const { return elsewhere_label_; }
    QPushButton* get_try_again_button() const { return try_again_button_; }
    QPushButton* get_new_chat_button() const { return new_chat_button_; }

private:
    QLabel* error_label_ = nullptr;
    QLabel* elsewhere_label_ = nullptr;
    QPushButton* try_again_button_ = nullptr;
    QPushButton* new_chat_button_ = nullptr;
};

} // namespace quobit::ui
