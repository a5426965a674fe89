#pragma once

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QMarginsF>
#include <QTextLayout>

class QTextDocument;

namespace quobit::ui {

// The layout of a plain text shown without wrapping: every line of the text
// (every block of the document) is one row, and all rows are as tall as the
// first, so that a line's place is its number times the row's height.
//
// Nothing is laid out ahead: a line is laid out when it is drawn, hit or
// asked for its place, and the text's height follows at once from its number
// of lines. Places are counted in double precision. The widget's own layout
// counts in 1/64 px in 32 bits, so it cannot place a line past about 33.5
// million pixels (some two million lines), and it lays out every line before
// the last can be shown: most of a minute for millions of lines.
//
// The root frame's left, top and right margins are kept around the text; its
// bottom margin is not. The text is as wide as its widest line laid out so
// far: a longer line widens it when it is first shown or reached.
//
// A line whose glyphs are taller than the first line's (another font for some
// characters), or that holds a line separator, reaches into the next row.
class unwrapped_text_layout : public QAbstractTextDocumentLayout {
public:
    explicit unwrapped_text_layout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The height of every row.
    qreal row_height() const;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    // The block's lines laid out, when they are not.
    void lay_out(const QTextBlock& block) const;
    // The top of the row of the block numbered `number`.
    qreal row_top(int number) const;
    // The number of the row at `y`: -1 above the text, the number of blocks
    // under it.
    qint64 row_at(qreal y) const;
    void read_margins();
    // The parts of `context`'s selections in `block`, which is laid out.
    static QList<QTextLayout::FormatRange> selections_in(const QTextBlock& block, const PaintContext& context);
    // Tells the widget that the text has widened: at once, or on a later turn
    // while the text is being drawn.
    void tell_widened() const;

    // The root frame's left, top and right margins.
    QMarginsF margins_;
    int block_count_ = 0;

    // 0 until the first line has been laid out since the last change of the
    // whole text (a new font, margins, page).
    mutable qreal row_height_ = 0;
    // The widest line laid out since then.
    mutable qreal widest_ = 0;
    // Some line has been laid out since then: a change of the whole text has
    // layouts to clear.
    mutable bool laid_out_any_ = false;
    mutable bool drawing_ = false;
    mutable bool sizing_ = false;
    mutable bool widened_later_ = false;
};

} // namespace quobit::ui
