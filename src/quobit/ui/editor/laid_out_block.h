#pragma once

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QPointF>
#include <QTextLayout>

class QTextBlock;

namespace quobit::ui {

// What a document layout that lays every block out in the block's own
// QTextLayout answers alike for each block, as the widgets' layout answers it.
struct laid_out_block {
    // The ranges of `block` that the selections of `context` mark, for
    // drawing its layout.
    static QList<QTextLayout::FormatRange> selections_in(const QTextBlock& block,
                                                         const QAbstractTextDocumentLayout::PaintContext& context);

    // The width of the caret that the text control has given `layout`.
    static int cursor_width(const QAbstractTextDocumentLayout& layout);

    // The place in the text of `layout`'s rows (from the block's start) that
    // `point` hits, `point` in the layout's own coordinates; -1 for an exact
    // hit beside the text. An input method's pre-edit shown in the rows is
    // not counted.
    static int hit(const QTextLayout& layout, const QPointF& point, Qt::HitTestAccuracy accuracy);
};

} // namespace quobit::ui
