#pragma once

#include <QWidget>

#include <boost/signals2/signal.hpp>

class QLabel;
class QPushButton;

namespace quobit::ui {

// Shown in place of the chat log while the selected document's chat could not
// be made: why, "Try again", and "Start new chat" for a chat that will never
// be read again.
class chat_unavailable_widget : public QWidget {
public:
    // "Try again" was clicked.
    boost::signals2::signal<void()> try_again_requested;
    // "Start new chat" was clicked.
    boost::signals2::signal<void()> new_chat_requested;

    explicit chat_unavailable_widget(QWidget* parent);
    ~chat_unavailable_widget() override;

    // Shows `error`, cut like every message from outside.
    void set_error(const QString& error);

    QLabel* get_error_label() const { return error_label_; }
    QPushButton* get_try_again_button() const { return try_again_button_; }
    QPushButton* get_new_chat_button() const { return new_chat_button_; }

private:
    QLabel* error_label_ = nullptr;
    QPushButton* try_again_button_ = nullptr;
    QPushButton* new_chat_button_ = nullptr;
};

} // namespace quobit::ui
