#pragma once

#include <QString>
#include <QTextBlock>

class QTextDocument;

namespace quobit::ui {

// One message laid into the chat log's document: its kind and the numbers of
// its first and last blocks. A message always starts a block of its own and
// ends with its last block. The log appends at its end, drops its last
// message or all of them, and puts older messages in between its first one and
// the rest (chat_message_log_model::insert_messages, which moves the numbers
// of the messages after them), so the numbers never go stale. They are plain
// numbers rather than cursors: the document moves every live cursor at every
// change, which would make laying out a log of thousands of messages grow
// with the square of their number.
class chat_message {
public:
    chat_message(int kind, const QTextDocument& document, int first_block, int last_block);
    virtual ~chat_message() = default;

    int get_kind() const { return kind_; }
    const QTextDocument& get_document() const { return *document_; }
    int get_first_block_number() const { return first_block_; }
    int get_last_block_number() const { return last_block_; }
    // Blocks were put in before the message.
    void move_by(int blocks)
    {
        first_block_ += blocks;
        last_block_ += blocks;
    }

private:
    int kind_;
    const QTextDocument* document_;
    int first_block_;
    int last_block_;
};

QTextBlock get_first_block(const chat_message& message);
QTextBlock get_last_block(const chat_message& message);
// The message's blocks joined with "\n".
QString get_message_text(const chat_message& message);

} // namespace quobit::ui
