#pragma once

#include <QTextBlockUserData>

namespace quobit::ui {

class chat_message;

// Marks a block of the chat log as part of a message (not owned).
class chat_message_block_data : public QTextBlockUserData {
public:
    explicit chat_message_block_data(chat_message* message) : message_(message) {}

    chat_message* get_message() const { return message_; }

private:
    chat_message* message_;
};

} // namespace quobit::ui
