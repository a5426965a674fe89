#pragma once

#include <QString>
#include <QTextBlock>
#include <QTextCursor>

namespace quobit::ui {

// One message laid into the chat log's document: its kind and the cursors
// at its first character and just after its last one. Both keep their
// position when text is inserted at them, so later messages never move them.
class chat_message {
public:
    chat_message(int kind, const QTextCursor& start, const QTextCursor& end);
    virtual ~chat_message() = default;

    int get_kind() const { return kind_; }
    const QTextCursor& get_start() const { return start_; }
    const QTextCursor& get_end() const { return end_; }

private:
    int kind_;
    QTextCursor start_;
    QTextCursor end_;
};

QTextBlock get_first_block(const chat_message& message);
QTextBlock get_last_block(const chat_message& message);
// The message's blocks joined with "\n".
QString get_message_text(const chat_message& message);

} // namespace quobit::ui
