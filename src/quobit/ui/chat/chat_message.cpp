/*
 * Ties a message to its text by block number, looking the blocks up in the document at each call,
 * so the results follow later edits and `move_by`.
 */
#include "quobit/ui/chat/chat_message.h"

#include <QTextDocument>

namespace quobit::ui {

// Keeps only the address of `document`, which must outlive the message.
chat_message::chat_message(int kind, const QTextDocument& document, int first_block, int last_block)
    : kind_(kind), document_(&document), first_block_(first_block), last_block_(last_block)
{}

QTextBlock get_first_block(const chat_message& message)
{
    return message.get_document().findBlockByNumber(message.get_first_block_number());
}

QTextBlock get_last_block(const chat_message& message)
{
    return message.get_document().findBlockByNumber(message.get_last_block_number());
}

QString get_message_text(const chat_message& message)
{
    QTextBlock block = get_first_block(message);
    QString text = block.text();
    // Blocks 4 to 6 take two steps and give two "\n"; a one-block message takes none.
    for (int n = message.get_first_block_number(); n < message.get_last_block_number(); ++n) {
        block = block.next();
        if (!block.isValid())
            break;
        text += QLatin1Char('\n') + block.text();
    }
    return text;
}

} // namespace quobit::ui
