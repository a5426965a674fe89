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
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace quobit::ui {

namespace {

// The most characters of the newest entries shown at once: screens of text.
constexpr qsizetype characters_shown_at_once = 100000;
// About how long one share of the entries in between may hold the window,
// and the bounds of a share in characters.
constexpr double fill_share_ms = 20;
constexpr qsizetype first_fill_share = 20000;
constexpr qsizetype least_fill_share = 1000;
constexpr qsizetype most_fill_share = 4000000;

// The kind and text of an entry that the log shows; none for the others.
std::optional<chat_message_log_model::message_text> shown_text(const text::log_message* entry)
{
    if (auto* user = dynamic_cast<const text::user_message*>(entry))
        return chat_message_log_model::message_text{chat_message_kind::user, utf::to_qstring(user->text)};
    if (auto* answer = dynamic_cast<const text::agent_response*>(entry))
        return chat_message_log_model::message_text{chat_message_kind::agent, utf::to_qstring(answer->text)};
    return std::nullopt;
}

// The length of an entry's text; 0 for one the log does not show.
qsizetype shown_length(const text::log_message* entry)
{
    if (auto* user = dynamic_cast<const text::user_message*>(entry))
        return qsizetype(user->text.size()) + 1;
    if (auto* answer = dynamic_cast<const text::agent_response*>(entry))
        return qsizetype(answer->text.size()) + 1;
    return 0;
}

} // namespace

chat_message_log_widget::chat_message_log_widget(chat_message_log_model& model)
    : QTextEdit(nullptr), model_(&model), animation_timer_(nullptr), fill_timer_(nullptr)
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
    fill_timer_ = new QTimer(this);
    fill_timer_->setInterval(0);
    connect(fill_timer_, &QTimer::timeout, this, [this] { fill_step(); });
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
    stop_fill();
    model_->clear();
    // Another chat is shown from its end, wherever the last one was read.
    follow_end_ = true;
    viewport()->update();
    if (!agent)
        return;
    show_log(*agent);
    // A message the user sends comes into view wherever the log was read:
    // it shows that it went, and the answer below it is followed.
    log_connection_ = agent->get_log().message_added.connect([this](const text::log_message* e) {
        if (dynamic_cast<const text::user_message*>(e))
            follow_end_ = true;
        add_entry(e);
    });
    // Rare (a message taken back), so the log is simply laid out again without it.
    removed_connection_ = agent->get_log().message_removed.connect([this, agent](const text::log_message*) {
        model_->clear();
        show_log(*agent);
    });
    busy_connection_ = agent->busy_changed.connect([this](bool busy) { on_busy_changed(busy); });
}

void chat_message_log_widget::show_log(const text::text_agent& agent)
{
    stop_fill();
    const auto& entries = agent.get_log().messages();
    std::size_t first = 0;
    while (first < entries.size() && shown_length(entries[first].get()) == 0)
        ++first;
    // The newest entries that go in now: enough to fill the view many times.
    std::size_t newest = entries.size();
    std::size_t count = 0;
    qsizetype characters = 0;
    while (newest > first + 1 && count < entries_shown_at_once && characters < characters_shown_at_once) {
        const qsizetype length = shown_length(entries[--newest].get());
        count += length > 0;
        characters += length;
    }
    if (newest <= first + 1) {
        for (const auto& entry : entries)
            add_entry(entry.get());
    } else {
        add_entry(entries[first].get());
        for (std::size_t i = newest; i < entries.size(); ++i)
            add_entry(entries[i].get());
        filled_agent_ = &agent;
        fill_next_ = first + 1;
        fill_end_ = newest;
        fill_at_ = 1;
        fill_share_ = first_fill_share;
        fill_timer_->start();
    }
    on_busy_changed(agent.is_busy());
}

void chat_message_log_widget::fill_step()
{
    if (!filled_agent_ || !is_filling()) {
        stop_fill();
        return;
    }
    QElapsedTimer took;
    took.start();
    const auto& entries = filled_agent_->get_log().messages();
    std::vector<chat_message_log_model::message_text> share;
    qsizetype characters = 0;
    while (fill_next_ < fill_end_ && (share.empty() || characters < fill_share_)) {
        if (std::optional<chat_message_log_model::message_text> text = shown_text(entries[fill_next_].get())) {
            characters += text->text.size() + 1;
            share.push_back(std::move(*text));
        }
        ++fill_next_;
    }
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    const bool at_end = follow_end_;
    // The share goes in below the messages before it, above the newest ones.
    const qreal below = layout->blockBoundingRect(get_last_block(*model_->get_messages()[fill_at_ - 1])).bottom();
    const qreal height = layout->documentSize().height();
    {
        const tmvc::reentrancy_guard appending(appending_);
        model_->insert_messages(fill_at_, share);
    }
    fill_at_ += share.size();
    if (at_end) {
        show_end();
    } else if (value > below) {
        // The part in view stays where it is: it moves down by what went in above it.
        const qreal grown = layout->documentSize().height() - height;
        emit layout->documentSizeChanged(layout->documentSize());
        bar->setValue(value + qRound(grown));
    }
    if (!is_filling())
        stop_fill();
    const double ms = std::max<double>(took.nsecsElapsed() / 1e6, 0.1);
    fill_share_ = std::clamp(qsizetype(double(fill_share_) * fill_share_ms / ms), least_fill_share, most_fill_share);
}

void chat_message_log_widget::stop_fill()
{
    fill_timer_->stop();
    filled_agent_ = nullptr;
    fill_next_ = 0;
    fill_end_ = 0;
    fill_at_ = 0;
}

void chat_message_log_widget::add_entry(const text::log_message* entry)
{
    std::optional<chat_message_log_model::message_text> text = shown_text(entry);
    if (!text)
        return;
    const bool follow = follow_end_;
    {
        // While the message goes in, the view stays at the old offset, so a
        // change of the scroll range on the way lays out a screen from there
        // rather than the whole message down to a new end; the one full layout
        // comes after, when the view goes to the end.
        const tmvc::reentrancy_guard appending(appending_);
        model_->append_message(text->kind, text->text);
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
