#include "quobit/ui/chat/chat_input_widget.h"

#include "quobit/text/text_agent.h"
#include "quobit/text/user_message.h"
#include "quobit/ui/chat/chat_message.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "quobit/ui/editor/unbreakable_runs.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace quobit::ui {

namespace {

// A turn stopped at the agent's cap of tool calls: the message went out and
// the model worked on it, so it is no failure to send.
bool is_stopped_turn(const async::async_result<std::wstring>& result)
{
    return !result.value && result.code == ai::agent::stopped_turn_code;
}

// A turn that failed after the service took its message: the model worked on
// it, so it stays sent (in the log, not back in the input), and sending it again
// would put the question in the conversation twice.
bool was_message_taken(const async::async_result<std::wstring>& result)
{
    return !result.value && (is_stopped_turn(result) || result.code == ai::agent::taken_message_code);
}

// Tells the user how a send ended that did not end with an answer.
void tell_unanswered(QWidget* parent, const async::async_result<std::wstring>& result)
{
    if (is_stopped_turn(result)) {
        ui_theme::instance().show_information(
            parent, QWidget::tr("Chat"),
            QWidget::tr("The assistant stopped working on your message: it called its tools more than %1 times. "
                        "What it did so far stays; send another message to go on.")
                .arg(ai::agent::max_tool_calls_per_turn));
        return;
    }
    if (was_message_taken(result)) {
        ui_theme::instance().show_error(
            parent, QWidget::tr("Chat Error"),
            QWidget::tr("The assistant could not finish its answer: %1").arg(utf::to_qstring(result.error)));
        return;
    }
    ui_theme::instance().show_error(parent, QWidget::tr("Chat Error"),
                                    QWidget::tr("Failed to send message: %1").arg(utf::to_qstring(result.error)));
}

// A run of so many characters with no place to break (a pasted base64 blob,
// a hex dump) makes the input wrap anywhere: the word wrap looks for a place
// to break in the whole rest of the run at every row, which for a run of
// hundreds of thousands of characters holds the window for many seconds.
// Inside the run both wraps give the same rows; only words elsewhere in the
// message may then break, for as long as the run is there.
constexpr qsizetype long_run = 2000;

bool holds_long_run(QTextBlock block, const QTextBlock& last)
{
    for (; block.isValid(); block = block.next()) {
        if (unbreakable_runs::holds_run(block.text(), long_run))
            return true;
        if (block == last)
            break;
    }
    return false;
}

} // namespace

chat_input_widget::chat_input_widget(chat_message_log_model& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName("chat_input_widget");
    const int m = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    setStyleSheet(QString("QWidget#chat_input_widget { border: 1px solid %1; border-radius: %2px; "
                          "background-color: palette(base)}")
                      .arg(ui_theme::instance().border_color().name())
                      .arg(m));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(1, m, 1, 1);

    editor_ = new QPlainTextEdit;
    layout->addWidget(editor_);
    editor_->setPlaceholderText("Type message");
    editor_->setFrameShape(QFrame::NoFrame);
    QPalette palette = editor_->palette();
    const QColor base = this->palette().brush(QPalette::Active, QPalette::Base).color();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, QBrush(base));
    editor_->setPalette(palette);
    editor_->viewport()->setPalette(palette);
    connect(editor_, &QPlainTextEdit::textChanged, editor_, [this] {
        if (!recalling_)
            history_index_ = -1;
        update_send_state();
    });
    editor_->installEventFilter(this);
    // Heard before the layout takes the change, so that a long run is never
    // laid out with the word wrap.
    word_wrap_ = editor_->wordWrapMode();
    connect(editor_->document(), &QTextDocument::contentsChange, editor_,
            [this](int from, int removed, int added) { follow_long_runs(from, removed, added); });

    toolbar_ = new chat_widget_toolbar;
    layout->addWidget(toolbar_);
    send_connection_ = toolbar_->send_requested.connect([this] { send(); });
    access_connection_ = toolbar_->doc_access_mode_selected.connect(
        [this](text::doc_access_mode mode) { on_doc_access_mode_selected(mode); });
}

void chat_input_widget::follow_long_runs(int from, int removed, int added)
{
    const QTextDocument* document = editor_->document();
    const bool anywhere = editor_->wordWrapMode() == QTextOption::WrapAnywhere;
    bool long_runs = anywhere;
    if (!anywhere)
        long_runs = holds_long_run(document->findBlock(from), document->findBlock(from + added));
    else if (removed > 0)
        long_runs = holds_long_run(document->begin(), document->lastBlock());
    if (long_runs != anywhere)
        editor_->setWordWrapMode(long_runs ? QTextOption::WrapAnywhere : word_wrap_);
}

// A send still under way is let go, not cancelled: its answer lands in its
// agent's log, and its completion finds this widget gone.
chat_input_widget::~chat_input_widget() = default;

void chat_input_widget::set_agent(ai::agent* agent)
{
    if (agent != agent_ && sending_) {
        // The earlier send belongs to the agent shown before.
        sending_ = false;
        pending_send_.release();
        ++send_generation_;
        sent_entry_ = nullptr;
    }
    agent_ = agent;
    chat_error_.clear();
    history_index_ = -1;
    busy_connection_.disconnect();
    auto* text_agent = dynamic_cast<text::text_agent*>(agent);
    if (text_agent)
        busy_connection_ = text_agent->busy_changed.connect([this](bool) { update_send_state(); });
    // A message waiting for the chat keeps the input open, and with it the
    // keyboard focus that the user typed the message with.
    setEnabled(agent != nullptr || waiting_message_.has_value());
    update_send_state();
    if (!agent)
        return;
    if (text_agent)
        toolbar_->set_doc_access_mode(text_agent->get_doc_access_mode(), true);
    else
        toolbar_->set_doc_access_mode(text::doc_access_mode::none, false);
    // The chat that the message waited for.
    if (waiting_message_) {
        const QString text = *std::exchange(waiting_message_, std::nullopt);
        send_text(text);
    }
}

void chat_input_widget::set_chat_error(const QString& error)
{
    if (agent_)
        return;
    chat_error_ = error;
    setEnabled(!error.isEmpty() || waiting_message_.has_value());
    // There is no agent whose access could be chosen.
    toolbar_->get_access_button()->setEnabled(false);
    if (waiting_message_ && !error.isEmpty()) {
        const QString text = *std::exchange(waiting_message_, std::nullopt);
        give_back(text);
        ui_theme::instance().show_error(this, QWidget::tr("Chat Error"),
                                        QWidget::tr("Failed to send message: %1").arg(error));
    }
    update_send_state();
}

void chat_input_widget::let_go_waiting_message()
{
    if (waiting_message_)
        give_back(*std::exchange(waiting_message_, std::nullopt));
    update_send_state();
}

bool chat_input_widget::give_back(const QString& text)
{
    if (!editor_->toPlainText().trimmed().isEmpty())
        return false;
    editor_->setPlainText(text);
    return true;
}

void chat_input_widget::update_send_state()
{
    auto* text_agent = dynamic_cast<text::text_agent*>(agent_);
    const bool busy = text_agent && text_agent->is_busy();
    const bool chat_to_try = !agent_ && !chat_error_.isEmpty();
    toolbar_->set_send_enabled((agent_ || chat_to_try) && !sending_ && !waiting_message_ && !busy
                               && !editor_->toPlainText().trimmed().isEmpty());
}

void chat_input_widget::send()
{
    if (sending_ || waiting_message_)
        return;
    if (auto* text_agent = dynamic_cast<text::text_agent*>(agent_); text_agent && text_agent->is_busy())
        return;
    const QString text = editor_->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    if (!agent_) {
        if (chat_error_.isEmpty())
            return;
        waiting_message_ = text;
        editor_->clear();
        update_send_state();
        retry_requested();
        return;
    }
    editor_->clear();
    send_text(text);
}

void chat_input_widget::send_text(const QString& text)
{
    sending_ = true;
    update_send_state();
    QPointer<chat_input_widget> self(this);
    const std::uint64_t generation = send_generation_;
    auto handle = agent_->send_message(utf::to_wstring(text), [self, generation, text](const auto& result) {
        if (self && self->send_generation_ == generation) {
            self->on_send_completed(text, result);
            return;
        }
        // A send that was let go: only its failure is still worth telling.
        if (!result.value)
            tell_unanswered(self, result);
    });
    pending_send_.cancel_and_release();
    pending_send_ = std::move(handle);
    // The text agent has logged the message: it is the last of its log.
    sent_entry_ = nullptr;
    if (auto* text_agent = dynamic_cast<text::text_agent*>(agent_); text_agent && sending_) {
        const auto& entries = text_agent->get_log().messages();
        if (!entries.empty() && dynamic_cast<const text::user_message*>(entries.back().get()))
            sent_entry_ = entries.back().get();
    }
}

void chat_input_widget::on_send_completed(const QString& text, const async::async_result<std::wstring>& result)
{
    sending_ = false;
    const text::log_message* sent_entry = std::exchange(sent_entry_, nullptr);
    // A message that comes back into the input leaves the log, or sending it
    // again would show it twice. A message that the service took (a turn
    // stopped at the cap, or one whose later step failed) was no failure to
    // send: the model worked on it, and it stays in the log.
    if (!result.value && !was_message_taken(result) && give_back(text) && sent_entry) {
        if (auto* text_agent = dynamic_cast<text::text_agent*>(agent_))
            text_agent->get_log().remove_message(sent_entry);
    }
    update_send_state();
    if (!result.value)
        tell_unanswered(this, result);
}

void chat_input_widget::on_doc_access_mode_selected(text::doc_access_mode mode)
{
    auto* text_agent = dynamic_cast<text::text_agent*>(agent_);
    if (!text_agent)
        return;
    text_agent->set_doc_access_mode(mode);
    toolbar_->set_doc_access_mode(mode, true);
}

void chat_input_widget::recall(int index)
{
    recalling_ = true;
    editor_->setPlainText(get_message_text(*model_.get_messages()[static_cast<std::size_t>(index)]));
    recalling_ = false;
    editor_->moveCursor(QTextCursor::End);
    history_index_ = index;
}

bool chat_input_widget::on_key_up()
{
    if (!editor_->toPlainText().trimmed().isEmpty() && history_index_ == -1)
        return false;
    const auto& messages = model_.get_messages();
    if (messages.empty())
        return true;
    for (int n = history_index_ == -1 ? static_cast<int>(messages.size()) - 1 : history_index_ - 1; n >= 0; --n) {
        if (messages[static_cast<std::size_t>(n)]->get_kind() == chat_message_kind::user) {
            recall(n);
            break;
        }
    }
    return true;
}

bool chat_input_widget::on_key_down()
{
    if (history_index_ == -1)
        return false;
    const auto& messages = model_.get_messages();
    for (auto i = static_cast<std::size_t>(history_index_) + 1; i < messages.size(); ++i) {
        if (messages[i]->get_kind() == chat_message_kind::user) {
            recall(static_cast<int>(i));
            return true;
        }
    }
    if (!messages.empty()) {
        recalling_ = true;
        editor_->clear();
        recalling_ = false;
    }
    history_index_ = -1;
    return true;
}

bool chat_input_widget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (key->modifiers() & Qt::ShiftModifier)
                return false;
            toolbar_->trigger_send();
            return true;
        case Qt::Key_Up:
            return on_key_up();
        case Qt::Key_Down:
            return on_key_down();
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quobit::ui
