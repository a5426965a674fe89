/*
 * Builds the chat panel, a log above an input area in a splitter, and keeps both on the agent
 * handed to set_agent. The log's place is a stack that shows a page with the reason instead when
 * there is no agent but an error. Signals of the selected chat bracket a change of agent: the one
 * before detaches the panel, the one after attaches it again. Retrying goes straight to the chat,
 * while deleting asks the user first.
 */
#include "quobit/ui/chat/chat_widget.h"

#include "quobit/text/text_agent.h"
#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_message_log_widget.h"
#include "quobit/ui/chat/chat_unavailable_widget.h"
#include "quobit/ui/chat/selected_ai_chat.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/shortened_text.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace quobit::ui {

chat_widget::chat_widget(selected_ai_chat& chat, QWidget* parent) : QWidget(parent), chat_(chat)
{
    delete_chat_action_ = new QAction(image_icon("delete-trash-16"), QWidget::tr("Delete chat"), this);
    delete_chat_action_->setToolTip(QWidget::tr("Delete chat"));
    connect(delete_chat_action_, &QAction::triggered, this, [this] { ask_delete_chat(); });
    // Made before the panel's own connections, so these run first.
    before_agent_changed_connection_ = chat_.before_agent_changed.connect([this] {
        // From here until agent_changed, a null agent in set_agent means a change under way rather
        // than a failure, so no error is shown. The handler uses input_widget_, which is made
        // further down, so the signal must not come before that.
        detached_ = true;
        delete_chat_action_->setEnabled(false);
        input_widget_->let_go_waiting_message();
    });
    agent_changed_connection_ = chat_.agent_changed.connect([this] {
        detached_ = false;
        delete_chat_action_->setEnabled(chat_.can_reset_chat());
    });
    delete_chat_action_->setEnabled(chat_.can_reset_chat());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter_ = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter_);

    log_pane_ = new QStackedWidget;
    log_widget_ = new chat_message_log_widget(model_);
    log_pane_->addWidget(log_widget_);
    unavailable_widget_ = new chat_unavailable_widget(nullptr);
    log_pane_->addWidget(unavailable_widget_);
    try_again_connection_ = unavailable_widget_->try_again_requested.connect([this] { chat_.retry_chat(); });
    // Goes through the action, so a new chat asked for here gets the same question first as a
    // deletion.
    new_chat_connection_ = unavailable_widget_->new_chat_requested.connect([this] { delete_chat_action_->trigger(); });
    splitter_->addWidget(log_pane_);
    // Extra height goes to the log; the input area keeps its own and cannot be dragged shut.
    splitter_->setStretchFactor(0, 1);
    auto* input_area = new QWidget;
    splitter_->addWidget(input_area);
    splitter_->setStretchFactor(1, 0);
    splitter_->setCollapsible(1, false);

    const int m = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    splitter_->setHandleWidth(m);
    splitter_->setStyleSheet("QSplitter::handle { background-color: palette(alternate-base); }");
    auto* input_layout = new QVBoxLayout(input_area);
    input_area->setBackgroundRole(QPalette::AlternateBase);
    input_area->setAutoFillBackground(true);
    input_layout->setContentsMargins(m, 0, m, m);

    input_widget_ = new chat_input_widget(model_, nullptr);
    input_layout->addWidget(input_widget_);
    retry_connection_ = input_widget_->retry_requested.connect([this] { chat_.retry_chat(); });

    // A store of the chat panel's own, under the program's name; the program's
    // main store is the same file only when the executable carries that name.
    if (!splitter_->restoreState(QSettings().value(splitter_key).toByteArray()))
        splitter_->setSizes({600, 180});
    connect(splitter_, &QSplitter::splitterMoved, splitter_,
            [this] { QSettings().setValue(splitter_key, splitter_->saveState()); });

    // The panel's own set_agent is bypassed here, so an error the chat already has is not shown
    // until the first call of it.
    input_widget_->setEnabled(false);
    log_widget_->set_agent(nullptr);
    input_widget_->set_agent(nullptr);
}

chat_widget::~chat_widget() = default;

void chat_widget::set_agent(ai::agent* agent)
{
    // An agent that is not a text_agent leaves the log empty but still reaches the input.
    log_widget_->set_agent(dynamic_cast<text::text_agent*>(agent));
    input_widget_->set_agent(agent);
    // The chat's error counts only with no agent and no change under way; an empty string selects
    // the log page below.
    const QString error = agent || detached_ ? QString() : shortened_message(chat_.get_chat_error());
    input_widget_->set_chat_error(error);
    unavailable_widget_->set_error(error, !error.isEmpty() && chat_.is_chat_elsewhere());
    log_pane_->setCurrentWidget(error.isEmpty() ? static_cast<QWidget*>(log_widget_) : unavailable_widget_);
}

QSize chat_widget::sizeHint() const
{
    return {300, QWidget::sizeHint().height()};
}

void chat_widget::ask_delete_chat()
{
    ui_theme::instance().ask_question(
        this, QWidget::tr("Delete chat"), QWidget::tr("Delete all chat history and start a new chat?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, [self = QPointer<chat_widget>(this)](int answer) {
            // The answer comes through a callback, by which time the panel may be gone; the
            // QPointer is then null and nothing is deleted.
            if (self && answer == QMessageBox::Yes)
                self->reset_chat();
        });
}

void chat_widget::reset_chat()
{
    // The chat comes back as it was before the failure is told.
    chat_.reset_chat([self = QPointer<chat_widget>(this)](const std::wstring& error) {
        // With the panel gone, a failure is dropped unshown.
        if (self)
            ui_theme::instance().show_error(self, QWidget::tr("Chat Error"),
                                            QWidget::tr("Can't delete chat: %1").arg(utf::to_qstring(error)));
    });
}

} // namespace quobit::ui
