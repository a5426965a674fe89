#pragma once

#include "quobit/ui/chat/chat_message.h"
#include "quobit/ui/chat/chat_state_object.h"

#include <QString>
#include <QTextDocument>

#include <cstddef>
#include <memory>
#include <vector>

namespace quobit::ui {

// The chat log as one rich-text document and the messages laid into it, with
// the "Thinking..." indicator as the last message while the agent is busy.
class chat_message_log_model {
public:
    // The text object type of the indicator.
    static constexpr int state_object_type = QTextFormat::UserObject + 1;

    chat_message_log_model();
    ~chat_message_log_model();
    chat_message_log_model(const chat_message_log_model&) = delete;
    chat_message_log_model& operator=(const chat_message_log_model&) = delete;

    // Appends a message of `kind` (a chat_message_kind) at the end. Only while not busy.
    void append_message(int kind, const QString& text);
    // A message's kind (a chat_message_kind) and text.
    struct message_text {
        int kind;
        QString text;
    };
    // Puts `messages` in, in their order, before the message at `index` (at
    // least 1: the first message keeps the document's first block; at most
    // the number of messages), as one change of the document. A long log is
    // shown from both ends first, its first message and its newest ones, and
    // the messages in between go in after them.
    void insert_messages(std::size_t index, const std::vector<message_text>& messages);
    // Shows (true) or removes (false) the indicator; nothing when already so.
    void set_busy(bool busy);
    bool is_busy() const { return busy_; }
    // Removes the indicator and every message; the document is left empty.
    void clear();
    double advance_animation();

    // How far the user's messages stand in from the left, for those already
    // in the log too. The widget narrows it with a narrow log, where a fixed
    // indent would leave the user's words a sliver and break them letter by
    // letter.
    static constexpr qreal full_user_indent = 120;
    static constexpr qreal user_right_margin = 10;
    void set_user_indent(qreal indent);
    qreal get_user_indent() const { return user_indent_; }

    QTextDocument& get_document() { return document_; }
    const std::vector<std::unique_ptr<chat_message>>& get_messages() const { return messages_; }
    chat_state_object& get_state_object() { return *state_object_; }

private:
    // Moves `cursor` to a block of its own at the end with `format`: the
    // document's only block while the log holds no message, else a new one.
    void take_end_block(QTextCursor& cursor, const QTextBlockFormat& format);
    // Lays a message into the block of `cursor`, which is new, empty and
    // formatted for it; the cursor ends after the message's text.
    std::unique_ptr<chat_message> lay_in(QTextCursor& cursor, int kind, const QString& text);

    std::vector<std::unique_ptr<chat_message>> messages_;
    std::unique_ptr<chat_state_object> state_object_;
    QTextDocument document_;
    bool busy_ = false;
    qreal user_indent_ = full_user_indent;
};

} // namespace quobit::ui
