#include "quobit/ui/chat/chat_message.h"

namespace quobit::ui {

chat_message::chat_message(int kind, const QTextCursor& start, const QTextCursor& end)
    : kind_(kind), start_(start), end_(end)
{
    start_.setKeepPositionOnInsert(true);
    end_.setKeepPositionOnInsert(true);
}

QTextBlock get_first_block(const chat_message& message)
{
    return message.get_start().block();
}

QTextBlock get_last_block(const chat_message& message)
{
    return message.get_end().block();
}

QString get_message_text(const chat_message& message)
{
    QTextBlock block = get_first_block(message);
    const QTextBlock last = get_last_block(message);
    QString text = block.text();
    while (block.isValid() && block != last) {
        block = block.next();
        if (!block.isValid())
            break;
        text += QLatin1Char('\n') + block.text();
    }
    return text;
}

} // namespace quobit::ui
