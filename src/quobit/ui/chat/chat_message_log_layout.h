#pragma once

#include "quobit/ui/editor/character_metrics.h"

#include <QAbstractTextDocumentLayout>

#include <cstddef>
#include <memory>
#include <vector>

namespace quobit::ui {

// The layout of the chat log's document: its blocks one under the other
// inside the document's margin, each inside the margins of its block format,
// wrapped as the widgets' own document layout wraps them, row for row and to
// the pixel. Unlike that layout, a message that is one long word (a pasted
// blob or a list of links without spaces) takes time that grows with its
// length, not with its square (see `wrapped_rows`).
//
// As in the widgets' layout, two blocks stand as far apart as the larger of
// the upper one's bottom margin and the lower one's top margin (scaled to the
// paint device's resolution, as is the document's margin); the first block's
// top margin and the last one's bottom margin are not counted. The log uses
// nothing else of rich text (no frames, tables, lists, floats or indents),
// and this layout lays out nothing else.
//
// A change lays out its own blocks again, on the next question asked, and
// moves the blocks under it; a new width, font or text option lays out every
// block again. The log appends at its end, so a message costs its own
// length, not the log's.
class chat_message_log_layout : public QAbstractTextDocumentLayout {
public:
    explicit chat_message_log_layout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    struct block_entry {
        // The top of the block's first row, and the height of its rows.
        qreal top = 0;
        qreal height = 0;
        // Its format's margins above and below it, not scaled.
        qreal top_margin = 0;
        qreal bottom_margin = 0;
        bool laid_out = false;
    };

    // Lays out the blocks that a change left to lay out and places those
    // under the first of them.
    void lay_out_pending() const;
    void lay_out(const QTextBlock& block, block_entry& entry) const;
    // A length of the document's format (a margin) on the paint device.
    qreal scaled(qreal length) const;
    // The number of the first block whose rows end below `y`; the number of
    // blocks when none does.
    std::size_t block_at(qreal y) const;

    // A block an entry, in the document's order.
    mutable std::vector<block_entry> blocks_;
    // The first block that is not laid out or not in its place.
    mutable std::size_t pending_ = 0;
    // The document's margin on the paint device, and what the blocks were
    // laid out with.
    mutable qreal margin_ = 0;
    mutable std::unique_ptr<character_metrics> metrics_;
    // The widest row with its block's margins.
    mutable qreal widest_ = 0;
    // The document's length as last changed.
    int length_ = 0;
};

} // namespace quobit::ui
