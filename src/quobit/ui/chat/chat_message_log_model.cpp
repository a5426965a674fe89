#include "quobit/ui/chat/chat_message_log_model.h"

#include "quobit/ui/chat/chat_message_block_data.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCharFormat>

#include <iterator>

namespace quobit::ui {

namespace {

const char* const thinking_text = "Thinking...";

QTextBlockFormat block_format(int kind, qreal user_indent)
{
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft);
    format.setLeftMargin(kind == chat_message_kind::user ? user_indent : 0);
    format.setRightMargin(kind == chat_message_kind::user ? chat_message_log_model::user_right_margin : 0);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    return format;
}

// Everything but the user's words is shown as an answer.
int shown_kind(int kind)
{
    return kind == chat_message_kind::user ? kind : chat_message_kind::agent;
}

int block_state(int kind)
{
    switch (kind) {
    case chat_message_kind::user:
        return 1;
    case chat_message_kind::thinking:
        return 3;
    default:
        return 2;
    }
}

} // namespace

chat_message_log_model::chat_message_log_model()
    : state_object_(std::make_unique<chat_state_object>(QString::fromLatin1(thinking_text), nullptr))
{
    // The log's own layout: the document takes it, and the indicator's
    // handler is registered with it.
    document_.setDocumentLayout(new chat_message_log_layout(&document_));
    document_.documentLayout()->registerHandler(state_object_type, state_object_.get());
}

chat_message_log_model::~chat_message_log_model() = default;

void chat_message_log_model::take_end_block(QTextCursor& cursor, const QTextBlockFormat& format)
{
    cursor.movePosition(QTextCursor::End);
    // Only a log without messages has its block free: an empty first message
    // leaves an empty block too, which the next message must not take over.
    if (messages_.empty()) {
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.setBlockFormat(format);
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::End);
    } else {
        cursor.insertBlock(format);
    }
}

void chat_message_log_model::append_message(int kind, const QString& text)
{
    QTextCursor cursor(&document_);
    // The whole message is one change of the document, so the view lays it
    // out once: a pasted text of thousands of lines would otherwise be laid
    // out and repainted once for every line of it.
    cursor.beginEditBlock();
    take_end_block(cursor, block_format(shown_kind(kind), user_indent_));
    messages_.push_back(lay_in(cursor, kind, text));
    cursor.endEditBlock();
}

void chat_message_log_model::insert_messages(std::size_t index, const std::vector<message_text>& messages)
{
    if (messages.empty() || index == 0 || index > messages_.size())
        return;
    const int before_number = messages_[index - 1]->get_last_block_number();
    // A new block at the end of the message before: that message keeps its
    // block, formats and data whole, as it does when a message is appended.
    QTextCursor cursor(get_last_block(*messages_[index - 1]));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.beginEditBlock();
    std::vector<std::unique_ptr<chat_message>> laid;
    laid.reserve(messages.size());
    for (const message_text& message : messages) {
        cursor.insertBlock(block_format(shown_kind(message.kind), user_indent_));
        laid.push_back(lay_in(cursor, message.kind, message.text));
    }
    const int added = laid.back()->get_last_block_number() - before_number;
    for (std::size_t i = index; i < messages_.size(); ++i)
        messages_[i]->move_by(added);
    cursor.endEditBlock();
    messages_.insert(messages_.begin() + std::ptrdiff_t(index), std::make_move_iterator(laid.begin()),
                     std::make_move_iterator(laid.end()));
}

std::unique_ptr<chat_message> chat_message_log_model::lay_in(QTextCursor& cursor, int kind, const QString& text)
{
    // Nothing of the formatting before the insertion point carries over.
    QTextCharFormat char_format;
    char_format.setForeground(QBrush());
    char_format.setBackground(QBrush(Qt::transparent));

    const int first_number = cursor.blockNumber();
    // Every line becomes a block with the format taken above.
    cursor.insertText(text, char_format);
    auto message = std::make_unique<chat_message>(kind, document_, first_number, cursor.blockNumber());

    const QTextBlock first = get_first_block(*message);
    const QTextBlock last = get_last_block(*message);
    if (kind == chat_message_kind::user) {
        // The bubble's room above the message and below it: only its first
        // and last lines differ from the rest.
        QTextBlockFormat format = first.blockFormat();
        format.setTopMargin(20);
        QTextCursor(first).setBlockFormat(format);
        format = last.blockFormat();
        format.setBottomMargin(20);
        QTextCursor(last).setBlockFormat(format);
    }
    const int state = block_state(shown_kind(kind));
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // Lines after the first are blocks of their own: they carry the message's state too.
        block.setUserState(state);
        block.setUserData(new chat_message_block_data(message.get()));
        if (block == last)
            break;
    }
    return message;
}

void chat_message_log_model::set_busy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy) {
        QTextCursor cursor(&document_);
        QTextBlockFormat format = block_format(chat_message_kind::thinking, user_indent_);
        format.setTopMargin(10);
        format.setBottomMargin(10);
        take_end_block(cursor, format);
        cursor.block().setUserState(block_state(chat_message_kind::thinking));
        QTextCharFormat object_format;
        object_format.setObjectType(state_object_type);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object_format);
        const int number = cursor.blockNumber();
        messages_.push_back(std::make_unique<chat_message>(chat_message_kind::thinking, document_, number, number));
        cursor.block().setUserData(new chat_message_block_data(messages_.back().get()));
        return;
    }

    messages_.pop_back();
    QTextBlock last = document_.lastBlock();
    const QTextBlock previous = last.previous();
    const int previous_state = previous.isValid() ? previous.userState() : -1;
    QTextCursor cursor(last);
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.removeSelectedText();
    if (previous.isValid()) {
        QTextBlock(previous).setUserState(previous_state);
    } else {
        QTextBlock remaining = document_.firstBlock();
        remaining.setUserState(-1);
        remaining.setUserData(nullptr);
        // Selecting the only block selects its text but not the block itself.
        QTextCursor(remaining).setBlockFormat(QTextBlockFormat());
    }
}

void chat_message_log_model::clear()
{
    set_busy(false);
    messages_.clear();
    document_.clear();
}

void chat_message_log_model::set_user_indent(qreal indent)
{
    if (indent == user_indent_)
        return;
    user_indent_ = indent;
    // One change for all lines, laid out once, as for appending.
    QTextCursor edit(&document_);
    edit.beginEditBlock();
    for (QTextBlock block = document_.firstBlock(); block.isValid(); block = block.next()) {
        if (block.userState() != block_state(chat_message_kind::user))
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setLeftMargin(indent);
        QTextCursor(block).setBlockFormat(format);
    }
    edit.endEditBlock();
}

double chat_message_log_model::advance_animation()
{
    return state_object_->advance();
}

} // namespace quobit::ui
