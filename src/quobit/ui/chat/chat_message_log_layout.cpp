#include "quobit/ui/chat/chat_message_log_layout.h"

#include "quobit/ui/editor/laid_out_block.h"
#include "quobit/ui/editor/wrapped_rows.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <climits>
#include <cmath>

namespace quobit::ui {

namespace {

// The resolution at which a document's lengths are meant.
constexpr qreal standard_dpi = 96;

// `length` as the widgets' layout holds it: in 64ths of a pixel.
qreal in_64ths(qreal length)
{
    return std::round(length * 64) / 64;
}

// Everything from `top` down.
QRectF below(qreal top)
{
    return {0, top, qreal(INT_MAX), qreal(INT_MAX)};
}

} // namespace

chat_message_log_layout::chat_message_log_layout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}

qreal chat_message_log_layout::scaled(qreal length) const
{
    const QPaintDevice* device = paintDevice();
    return device ? length * device->logicalDpiY() / standard_dpi : length;
}

// ---- laying out --------------------------------------------------------------------

void chat_message_log_layout::lay_out_pending() const
{
    QTextDocument* document = this->document();
    // A page without a size is not laid out, as in the widgets' layout (a
    // text edit not shown yet).
    if (pending_ >= blocks_.size() || document->pageSize().isNull())
        return;
    if (pending_ == 0) {
        margin_ = std::round(scaled(document->documentMargin()));
        if (!metrics_ || metrics_->font() != document->defaultFont())
            metrics_ = std::make_unique<character_metrics>(document->defaultFont());
        widest_ = 0;
    }
    QTextBlock block = document->findBlockByNumber(int(pending_));
    qreal y = pending_ == 0 ? margin_ : blocks_[pending_ - 1].top + blocks_[pending_ - 1].height;
    for (std::size_t i = pending_; i < blocks_.size() && block.isValid(); ++i, block = block.next()) {
        block_entry& entry = blocks_[i];
        if (!entry.laid_out)
            lay_out(block, entry);
        const qreal gap = i == 0 ? 0 : in_64ths(scaled(std::max(entry.top_margin, blocks_[i - 1].bottom_margin)));
        entry.top = y + gap;
        block.layout()->setPosition(QPointF(margin_, entry.top));
        y = entry.top + entry.height;
    }
    pending_ = blocks_.size();
}

void chat_message_log_layout::lay_out(const QTextBlock& block, block_entry& entry) const
{
    QTextDocument* document = this->document();
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = wrapped_rows::block_option(block, document->defaultTextOption());
    const qreal page = document->pageSize().width();
    // A page narrower than the margins leaves a column below nothing, which
    // the widgets' layout lays rows out at as it is.
    qreal column = 0;
    if (page < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    else
        column = page - 2 * margin_ - format.leftMargin() - format.rightMargin();
    QTextLayout* layout = block.layout();
    const wrapped_rows rows = wrapped_rows::lay_out(*layout, block, option, column, *metrics_, format.leftMargin());
    entry.height = rows.height;
    entry.top_margin = format.topMargin();
    entry.bottom_margin = format.bottomMargin();
    entry.laid_out = true;
    widest_ = std::max(widest_, format.leftMargin() + rows.widest + format.rightMargin());
}

void chat_message_log_layout::documentChanged(int from, int removed, int added)
{
    QTextDocument* document = this->document();
    const int length = document->characterCount();
    const auto count = std::size_t(document->blockCount());
    // A new page, font or text option (or this layout) tells that all of the
    // text has changed while none of it has: every block is laid out again
    // from the text it holds.
    const bool anew = from == 0 && removed == 0 && added == length && length == length_ && count == blocks_.size();
    length_ = length;
    std::size_t first = 0;
    if (anew) {
        for (block_entry& entry : blocks_)
            entry.laid_out = false;
    } else {
        // The blocks that hold the changed span now: from the one holding
        // its start to the one holding its end. Every block outside it is
        // as it was, as many before it as after it.
        first = std::size_t(std::max(0, document->findBlock(std::clamp(from, 0, length - 1)).blockNumber()));
        const auto last = std::max(
            first,
            std::size_t(std::max(0, document->findBlock(std::clamp(from + added, 0, length - 1)).blockNumber())));
        std::size_t new_count = last - first + 1;
        const std::size_t old_total = blocks_.size();
        if (first >= old_total || new_count + old_total <= count || new_count + old_total - count > old_total - first) {
            // Out of step: everything again.
            first = 0;
            new_count = count;
            blocks_.assign(count, {});
        } else {
            const std::size_t old_count = new_count + old_total - count;
            const auto at = blocks_.begin() + std::ptrdiff_t(first);
            blocks_.erase(at, at + std::ptrdiff_t(old_count));
            blocks_.insert(blocks_.begin() + std::ptrdiff_t(first), new_count, block_entry{});
        }
        // Their text or formats have changed: laid out from them anew.
        QTextBlock block = document->findBlockByNumber(int(first));
        for (std::size_t i = 0; i < new_count && block.isValid(); ++i, block = block.next())
            block.clearLayout();
    }
    const qreal top = first < blocks_.size() && first <= pending_ && first > 0 ? blocks_[first - 1].top : 0;
    pending_ = std::min(pending_, first);
    emit update(below(top));
    emit documentSizeChanged(documentSize());
}

// ---- the widget's questions ------------------------------------------------------------

std::size_t chat_message_log_layout::block_at(qreal y) const
{
    const auto found = std::partition_point(blocks_.begin(), blocks_.end(),
                                            [y](const block_entry& entry) { return entry.top + entry.height <= y; });
    return std::size_t(found - blocks_.begin());
}

void chat_message_log_layout::draw(QPainter* painter, const PaintContext& context)
{
    lay_out_pending();
    if (pending_ < blocks_.size())
        return;
    QTextDocument* document = this->document();
    const QRectF clip = context.clip.isValid() ? context.clip : frameBoundingRect(document->rootFrame());
    const int cursor_width = laid_out_block::cursor_width(*this);
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    std::size_t number = block_at(clip.top());
    QTextBlock block = document->findBlockByNumber(int(number));
    for (; number < blocks_.size() && block.isValid() && blocks_[number].top < clip.bottom();
         ++number, block = block.next()) {
        QTextLayout* layout = block.layout();
        layout->draw(painter, QPointF(), laid_out_block::selections_in(block, context), clip);
        const int start = block.position();
        if (context.cursorPosition >= start && context.cursorPosition < start + block.length())
            layout->drawCursor(painter, QPointF(), context.cursorPosition - start, cursor_width);
    }
    painter->restore();
}

int chat_message_log_layout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    lay_out_pending();
    QTextDocument* document = this->document();
    const std::size_t number = block_at(point.y());
    if (pending_ < blocks_.size() || number >= blocks_.size())
        return accuracy == Qt::ExactHit ? -1 : document->characterCount() - 1;
    const QTextBlock block = document->findBlockByNumber(int(number));
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return accuracy == Qt::ExactHit ? -1 : block.position();
    // A point above the block's rows (between two blocks) hits its start.
    const qreal inside = point.y() - blocks_[number].top;
    if (inside < 0)
        return accuracy == Qt::ExactHit ? -1 : block.position();
    const int hit = laid_out_block::hit(*layout, QPointF(point.x() - margin_, inside), accuracy);
    return hit < 0 ? -1 : block.position() + hit;
}

int chat_message_log_layout::pageCount() const
{
    return 1;
}

QSizeF chat_message_log_layout::documentSize() const
{
    lay_out_pending();
    QTextDocument* document = this->document();
    if (pending_ < blocks_.size())
        return {};
    const qreal page = document->pageSize().width();
    const qreal bottom = blocks_.empty() ? margin_ : blocks_.back().top + blocks_.back().height;
    // A row wider than its column (a character wider than a narrow page)
    // widens the document beyond the page.
    return {std::max(page, 2 * margin_ + widest_), bottom + margin_};
}

QRectF chat_message_log_layout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return {QPointF(), documentSize()};
}

QRectF chat_message_log_layout::blockBoundingRect(const QTextBlock& block) const
{
    lay_out_pending();
    if (!block.isValid() || block.document() != document() || pending_ < blocks_.size())
        return {};
    const QTextLayout* layout = block.layout();
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return rect;
}

} // namespace quobit::ui
