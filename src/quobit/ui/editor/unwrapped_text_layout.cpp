/*
 * Shows a document one row to a block, doing the costly work only for blocks that are asked about.
 * Painting, hit testing and block rectangles all pass through lay_out(), which fills a block's
 * QTextLayout on first need, fixes the shared row height from the first block and records the
 * widest line. documentChanged() clears the layouts an edit touched, and the next request builds
 * them again. These requests are const, so the cached values they fill are mutable. draw() and
 * documentSize() each hand a flag to a guard, and tell_widened() reads both to choose when the
 * size signal goes out.
 */
#include "quobit/ui/editor/unwrapped_text_layout.h"

#include "tmvc/reentrancy_guard.h"

#include <QFontMetricsF>
#include <QList>
#include <QMetaObject>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quobit::ui {

namespace {

// Far enough to the right and down for anything shown.
constexpr qreal far_away = 1e12;

} // namespace

unwrapped_text_layout::unwrapped_text_layout(QTextDocument* document) : QAbstractTextDocumentLayout(document)
{
    // Read by the widget: no line is aligned but to the left, so a new width
    // of the editor lays nothing out again.
    setProperty("contentHasAlignment", false);
    // draw() reads this property back at each paint, and takes 1 when it does not convert to a
    // number.
    setProperty("cursorWidth", 1);
    // Kept so that documentChanged() can tell an edit that adds or removes rows from one that
    // stays within them.
    block_count_ = document->blockCount();
    read_margins();
}

qreal unwrapped_text_layout::row_height() const
{
    // lay_out() sets row_height_ as a side effect when it lays out the first block. The default
    // font's line spacing stands in when it returned early. Either way the result is at least 1,
    // so row_at() and hitTest() can divide by it.
    if (row_height_ <= 0) {
        lay_out(document()->firstBlock());
        if (row_height_ <= 0)
            row_height_ = std::max<qreal>(1, std::ceil(QFontMetricsF(document()->defaultFont()).lineSpacing()));
    }
    return row_height_;
}

void unwrapped_text_layout::lay_out(const QTextBlock& block) const
{
    QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    // A layout that has lines counts as done. Only clearLayout(), called from documentChanged(),
    // brings a block back here for new lines.
    if (!layout || layout->lineCount() > 0)
        return;
    laid_out_any_ = true;
    // Calling row_height() for the first block while no height is known would come straight back
    // here and recurse without end, so its row starts at 0 and is set from its first line below.
    const bool first = block == document()->firstBlock();
    // The first line sets the rows' height: laid out with the rows of any
    // other line.
    qreal row = first && row_height_ <= 0 ? 0 : row_height();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    // Every line starts at the text's left side, whatever its direction:
    // there is no right side to align to.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(block.textDirection());
    layout->setTextOption(option);
    layout->setPosition(QPointF());
    layout->beginLayout();
    qreal widest = 0;
    for (int index = 0;; ++index) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // Without wrapping, the width does not decide where a line ends, so 0 will do;
        // naturalTextWidth() still gives the real width. The loop goes round more than once only
        // for a block with line separators.
        line.setLineWidth(0);
        if (row <= 0)
            row = row_height_ = std::max<qreal>(1, std::ceil(line.height()));
        line.setPosition(QPointF(0, index * row));
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    // The width only grows here: shortening the widest line leaves widest_ as it is until a change
    // of the whole text resets it.
    if (widest > widest_) {
        widest_ = widest;
        tell_widened();
    }
}

void unwrapped_text_layout::tell_widened() const
{
    // documentSize() reads widest_ after the layout that brought us here, so its caller gets the
    // new width without a signal.
    if (sizing_)
        return;
    auto* self = const_cast<unwrapped_text_layout*>(this);
    if (!drawing_) {
        emit self->documentSizeChanged(documentSize());
        return;
    }
    // Not while the widget paints.
    if (widened_later_)
        return;
    // Several lines may widen the text in one paint; the flag makes them share one queued call,
    // which reads the size as it is by then.
    widened_later_ = true;
    QMetaObject::invokeMethod(
        self,
        [self] {
            // Cleared before the signal, so that a widening during a paint it sets off can queue a
            // call of its own.
            self->widened_later_ = false;
            emit self->documentSizeChanged(self->documentSize());
        },
        Qt::QueuedConnection);
}

qreal unwrapped_text_layout::row_top(int number) const
{
    return margins_.top() + number * row_height();
}

qint64 unwrapped_text_layout::row_at(qreal y) const
{
    // Rounding down, not towards zero, keeps a point just above the text out of row 0: with a top
    // margin of 4 and rows of 18, y = 3 gives -1 and y = 40 gives 2. Clamping comes before the
    // conversion, so a huge y cannot overflow the integer.
    const qreal row = std::floor((y - margins_.top()) / row_height());
    return qint64(std::clamp(row, -1.0, qreal(document()->blockCount())));
}

void unwrapped_text_layout::read_margins()
{
    const QTextFrameFormat format = document()->rootFrame()->frameFormat();
    margins_ = QMarginsF(format.leftMargin(), format.topMargin(), format.rightMargin(), 0);
}

void unwrapped_text_layout::draw(QPainter* painter, const PaintContext& context)
{
    QTextDocument* document = this->document();
    const QRectF clip = context.clip.isValid() ? context.clip : frameBoundingRect(document->rootFrame());
    // From a row above the clip: a tall line reaches into the next row.
    const qint64 first = std::max<qint64>(0, row_at(clip.top()) - 1);
    // A clip wholly above the text makes this -1, below `first`, and nothing is drawn.
    const qint64 last = std::min<qint64>(document->blockCount() - 1, row_at(clip.bottom()));
    if (first > last)
        return;
    const tmvc::reentrancy_guard drawing(drawing_);
    bool width_ok = false;
    int cursor_width = property("cursorWidth").toInt(&width_ok);
    if (!width_ok)
        cursor_width = 1;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    // Each row is drawn in its own coordinates: a row's place may be too
    // far down for the glyph positions' fixed point.
    const QTransform base = painter->transform();
    const QPointF origin(margins_.left(), 0);
    QTextBlock block = document->findBlockByNumber(int(first));
    for (qint64 number = first; number <= last && block.isValid(); ++number, block = block.next()) {
        lay_out(block);
        QTextLayout* layout = block.layout();
        const qreal top = row_top(int(number));
        // Each row starts again from `base`, so the shifts do not add up; the clip moves up by the
        // same amount to stay over the same pixels.
        painter->setTransform(QTransform(base).translate(0, top));
        layout->draw(painter, origin, selections_in(block, context), clip.translated(0, -top));
        const int start = block.position();
        // A cursor position of -1 draws none. One below -1 counts from the start of the pre-edit
        // text: -2 is its start, -5 three characters in.
        if (context.cursorPosition >= start && context.cursorPosition < start + block.length())
            layout->drawCursor(painter, origin, context.cursorPosition - start, cursor_width);
        else if (context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty())
            layout->drawCursor(painter, origin, layout->preeditAreaPosition() - (context.cursorPosition + 2),
                               cursor_width);
    }
    painter->setTransform(base);
    painter->restore();
}

QList<QTextLayout::FormatRange> unwrapped_text_layout::selections_in(const QTextBlock& block,
                                                                     const PaintContext& context)
{
    QList<QTextLayout::FormatRange> ranges;
    const int start = block.position();
    const int length = block.length();
    for (const Selection& selection : context.selections) {
        const int from = selection.cursor.selectionStart() - start;
        const int to = selection.cursor.selectionEnd() - start;
        // Offsets are relative to the block and not cut to it: a selection from 5 to 40 gives a
        // block at 10 the range starting at -5, 35 long.
        if (from < length && to > 0 && to > from) {
            ranges.append({from, to - from, selection.format});
        } else if (!selection.cursor.hasSelection() && selection.format.hasProperty(QTextFormat::FullWidthSelection)
                   && block.contains(selection.cursor.position())) {
            // A full-width selection without a selection marks the caret's
            // line.
            const QTextLine line = block.layout()->lineForTextPosition(selection.cursor.position() - start);
            // The extra character keeps the range from being empty on an empty line.
            if (line.isValid())
                ranges.append({line.textStart(), line.textLength() + 1, selection.format});
        }
    }
    return ranges;
}

int unwrapped_text_layout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    QTextDocument* document = this->document();
    const qint64 row = row_at(point.y());
    const int count = document->blockCount();
    if (row < 0 || row >= count) {
        if (accuracy == Qt::ExactHit)
            return -1;
        // The character count includes the end of the last block, so the last cursor place is one
        // less: 3 for "abc".
        return row < 0 ? 0 : document->characterCount() - 1;
    }
    const QTextBlock block = document->findBlockByNumber(int(row));
    lay_out(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return accuracy == Qt::ExactHit ? -1 : block.position();
    const qreal x = point.x() - margins_.left();
    const qreal y = point.y() - row_top(int(row));
    const int index = std::clamp(int(y / row_height()), 0, layout->lineCount() - 1);
    const QTextLine line = layout->lineAt(index);
    if (accuracy == Qt::ExactHit && (x < line.x() || x > line.x() + line.naturalTextWidth()))
        return -1;
    return block.position() + line.xToCursor(x);
}

int unwrapped_text_layout::pageCount() const
{
    return 1;
}

QSizeF unwrapped_text_layout::documentSize() const
{
    // The first line may be laid out here for the rows' height: the size
    // asked for is the one it would tell.
    const tmvc::reentrancy_guard sizing(sizing_);
    // Taken before widest_ is read, since it may lay out the first line and change that width.
    const qreal row = row_height();
    return {margins_.left() + widest_ + margins_.right(), margins_.top() + document()->blockCount() * row};
}

QRectF unwrapped_text_layout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return {QPointF(), documentSize()};
}

QRectF unwrapped_text_layout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid())
        return {};
    lay_out(block);
    const QTextLayout* layout = block.layout();
    const int lines = std::max(1, layout ? layout->lineCount() : 0);
    const qreal width = layout ? layout->boundingRect().width() : 0;
    // A block with line separators gets a row's height for each line, so its rectangle overlaps
    // the next block's, whose top depends on its number alone.
    return {margins_.left(), row_top(block.blockNumber()), width, lines * row_height()};
}

void unwrapped_text_layout::documentChanged(int from, int removed, int added)
{
    (void)removed;
    QTextDocument* document = this->document();
    // A new font, new margins or a new page change all of the text at once:
    // every line is laid out again as it is next shown.
    const bool whole = from <= 0 && added >= document->characterCount() - 1;
    int first = 0;
    int last = 0;
    if (whole) {
        read_margins();
        row_height_ = 0;
        widest_ = 0;
        if (laid_out_any_) {
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                block.clearLayout();
        }
        laid_out_any_ = false;
    } else {
        QTextBlock block = document->findBlock(from);
        // The last character added is at from + added - 1: 12 for 3 characters at 10. A pure
        // removal adds none, and `from` itself is used.
        const QTextBlock last_changed = document->findBlock(std::max(from, from + added - 1));
        first = block.blockNumber();
        last = last_changed.blockNumber();
        for (const QTextBlock end = last_changed.next(); block.isValid() && block != end; block = block.next())
            block.clearLayout();
    }
    const int count = document->blockCount();
    const bool rows_moved = whole || count != block_count_;
    block_count_ = count;
    // The changed rows, and every row under them once rows come or go.
    const int changed_rows = std::max(1, last - first + 1);
    // One row of slack is kept above and below: for a change in row 5 alone, with rows of 20 and
    // no top margin, the area runs from 80 to 140, rows 4 to 6.
    const qreal top = whole ? 0 : row_top(first) - row_height();
    emit update(QRectF(0, top, far_away, rows_moved ? far_away : (changed_rows + 2) * row_height()));
    if (rows_moved)
        emit documentSizeChanged(documentSize());
}

} // namespace quobit::ui
