#pragma once

#include <QWidget>

#include <boost/signals2/signal.hpp>

class QLabel;
class QPushButton;

namespace quobit::ui {

// Shown in place of the chat log while the selected document's chat could not
// be made: why, and "Try again".
class chat_unavailable_widget : public QWidget {
public:
    // "Try again" was clicked.
    boost::signals2::signal<void()> try_again_requested;

    explicit chat_unavailable_widget(QWidget* parent);
    ~chat_unavailable_widget() override;

    void set_error(const QString& error);

    QLabel* get_error_label() const { return error_label_; }
    QPushButton* get_try_again_button() const { return try_again_button_; }

private:
    QLabel* error_label_ = nullptr;
    QPushButton* try_again_button_ = nullptr;
};

} // namespace quobit::ui
