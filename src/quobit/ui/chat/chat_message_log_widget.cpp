#include "quobit/ui/chat/chat_message_log_widget.h"

#include "quobit/text/agent_response.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/user_message.h"
#include "quobit/ui/chat/chat_message.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/widgets/install_auto_hide_scrollbars.h"
#include "tmvc/reentrancy_guard.h"
#include "utf/qt_conversion.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quobit::ui {

chat_message_log_widget::chat_message_log_widget(chat_message_log_model& model)
    : QTextEdit(nullptr), model_(&model), animation_timer_(nullptr)
{
    setDocument(&model.get_document());
    setBackgroundRole(QPalette::AlternateBase);
    setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::AlternateBase);
    viewport()->setAutoFillBackground(true);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    document()->setUndoRedoEnabled(false);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The bar keeps its room whether there is anything to scroll or not (it
    // is drawn only while used): a message that brings the bar would
    // otherwise narrow the text and have the whole log laid out again at
    // each width on its way.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    install_auto_hide_scrollbars(this);
    animation_timer_ = new QTimer(this);
    animation_timer_->setInterval(animation_interval_ms);
    connect(animation_timer_, &QTimer::timeout, this, [this] {
        model_->advance_animation();
        viewport()->update();
    });
    document()->setDocumentMargin(20);
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { follow_end_ = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (follow_end_ && !appending_)
            bar->setValue(maximum);
    });
    const auto forget_text_areas = [this] { text_areas_.clear(); };
    connect(document(), &QTextDocument::contentsChanged, this, forget_text_areas);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, forget_text_areas);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, forget_text_areas);
}

chat_message_log_widget::~chat_message_log_widget() = default;

void chat_message_log_widget::set_agent(text::text_agent* agent)
{
    log_connection_.disconnect();
    removed_connection_.disconnect();
    busy_connection_.disconnect();
    animation_timer_->stop();
    model_->clear();
    viewport()->update();
    if (!agent)
        return;
    show_log(*agent);
    log_connection_ = agent->get_log().message_added.connect([this](const text::log_message* e) { add_entry(e); });
    // Rare (a message taken back), so the log is simply laid out again without it.
    removed_connection_ = agent->get_log().message_removed.connect([this, agent](const text::log_message*) {
        model_->clear();
        show_log(*agent);
    });
    busy_connection_ = agent->busy_changed.connect([this](bool busy) { on_busy_changed(busy); });
}

void chat_message_log_widget::show_log(const text::text_agent& agent)
{
    for (const auto& entry : agent.get_log().messages())
        add_entry(entry.get());
    on_busy_changed(agent.is_busy());
}

void chat_message_log_widget::add_entry(const text::log_message* entry)
{
    const bool follow = follow_end_;
    {
        // While the message goes in, the view stays at the old offset, so a
        // change of the scroll range on the way lays out a screen from there
        // rather than the whole message down to a new end; the one full layout
        // comes after, when the view goes to the end.
        const tmvc::reentrancy_guard appending(appending_);
        if (auto* user = dynamic_cast<const text::user_message*>(entry))
            model_->append_message(chat_message_kind::user, utf::to_qstring(user->text));
        else if (auto* answer = dynamic_cast<const text::agent_response*>(entry))
            model_->append_message(chat_message_kind::agent, utf::to_qstring(answer->text));
        else
            return;
    }
    if (follow)
        show_end();
}

void chat_message_log_widget::show_end()
{
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // A layout finished on demand reports its new size from a timer of its
    // own; the scroll range must be the whole log's now, before the next paint.
    emit layout->documentSizeChanged(layout->documentSize());
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void chat_message_log_widget::on_busy_changed(bool busy)
{
    model_->set_busy(busy);
    if (busy)
        animation_timer_->start();
    else
        animation_timer_->stop();
    viewport()->update();
}

void chat_message_log_widget::resizeEvent(QResizeEvent* event)
{
    // The user's words keep at least this much of a narrow log, at the cost
    // of their indent; a wider log gives them the full indent.
    constexpr qreal least_user_text_width = 130;
    const qreal text_width = viewport()->width() - 2 * document()->documentMargin();
    const qreal room = text_width - chat_message_log_model::user_right_margin - least_user_text_width;
    model_->set_user_indent(std::clamp(std::floor(room), qreal(0), chat_message_log_model::full_user_indent));
    QTextEdit::resizeEvent(event);
}

void chat_message_log_widget::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The messages lie in the document one below the other, so those
        // whose bubbles can reach the painted rectangle are found by halving:
        // a hit test of the view would walk the blocks above it, thousands
        // with a long message, at every tick of the indicator. A bubble
        // reaches 10 px beyond its message's blocks.
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        const QRectF painted = QRectF(event->rect()).translated(-scroll_offset());
        const auto& messages = model_->get_messages();
        auto message = std::partition_point(messages.begin(), messages.end(), [&](const auto& m) {
            return layout->blockBoundingRect(get_last_block(*m)).bottom() + 10 < painted.top();
        });
        for (; message != messages.end(); ++message) {
            if (layout->blockBoundingRect(get_first_block(**message)).top() - 10 > painted.bottom())
                break;
            paint_bubble(painter, **message);
        }
    }
    QTextEdit::paintEvent(event);
}

QPointF chat_message_log_widget::scroll_offset() const
{
    const QScrollBar* h = horizontalScrollBar();
    const QScrollBar* v = verticalScrollBar();
    return {h->isVisible() ? -h->value() : 0.0, v->isVisible() ? -v->value() : 0.0};
}

void chat_message_log_widget::paint_bubble(QPainter& painter, const chat_message& message)
{
    if (message.get_kind() != chat_message_kind::user)
        return;
    const QRectF area = text_area(message);
    const QPointF offset = scroll_offset();
    QRectF bubble;
    bubble.setLeft(area.left() + offset.x() - 10);
    bubble.setTop(area.top() + offset.y() - 10);
    bubble.setHeight(area.height() + 20);
    bubble.setRight(document()->textWidth() - 20 + offset.x());
    painter.setBrush(QColor(236, 238, 242));
    painter.drawRoundedRect(bubble, 10, 10, Qt::AbsoluteSize);
}

QRectF chat_message_log_widget::text_area(const chat_message& message)
{
    const int key = message.get_first_block_number();
    if (const auto found = text_areas_.find(key); found != text_areas_.end())
        return found->second;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    QRectF area;
    const QTextBlock last = get_last_block(message);
    for (QTextBlock block = get_first_block(message); block.isValid(); block = block.next()) {
        // Asking for the block's rectangle first lays it out.
        const QPointF block_position = layout->blockBoundingRect(block).topLeft();
        QRectF text_rect;
        if (QTextLayout* text_layout = block.layout())
            for (int i = 0; i < text_layout->lineCount(); ++i)
                text_rect = text_rect.united(text_layout->lineAt(i).naturalTextRect());
        area = area.united(text_rect.translated(block_position));
        if (block == last)
            break;
    }
    // Laying out the message may have changed the layout, and so dropped the
    // areas: this one is kept from here.
    text_areas_[key] = area;
    return area;
}

} // namespace quobit::ui
