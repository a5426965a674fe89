#include "quobit/ui/editor/laid_out_block.h"

#include "tmvc/qt/native/preedit_places.h"

#include <QTextBlock>

namespace quobit::ui {

QList<QTextLayout::FormatRange> laid_out_block::selections_in(const QTextBlock& block,
                                                              const QAbstractTextDocumentLayout::PaintContext& context)
{
    QList<QTextLayout::FormatRange> ranges;
    const int start = block.position();
    const int length = block.length();
    for (const QAbstractTextDocumentLayout::Selection& selection : context.selections) {
        const int from = selection.cursor.selectionStart() - start;
        const int to = selection.cursor.selectionEnd() - start;
        if (from < length && to > 0 && to > from) {
            ranges.append({from, to - from, selection.format});
        } else if (!selection.cursor.hasSelection() && selection.format.hasProperty(QTextFormat::FullWidthSelection)
                   && block.contains(selection.cursor.position())) {
            // A full-width selection without a selection marks the caret's
            // line.
            const QTextLine line = block.layout()->lineForTextPosition(selection.cursor.position() - start);
            if (line.isValid()) {
                const int end = line.textStart() + line.textLength();
                ranges.append({line.textStart(), line.textLength() + (end == length - 1 ? 1 : 0), selection.format});
            }
        }
    }
    return ranges;
}

int laid_out_block::cursor_width(const QAbstractTextDocumentLayout& layout)
{
    bool ok = false;
    const int width = layout.property("cursorWidth").toInt(&ok);
    return ok ? width : 1;
}

int laid_out_block::hit(const QTextLayout& layout, const QPointF& point, Qt::HitTestAccuracy accuracy)
{
    if (layout.lineCount() == 0)
        return accuracy == Qt::ExactHit ? -1 : 0;
    // The line of the block at that height: a block holding a line separator
    // or wrapped has several.
    int index = layout.lineCount() - 1;
    while (index > 0 && layout.lineAt(index).y() > point.y())
        --index;
    const QTextLine line = layout.lineAt(index);
    // Where the line's text is drawn, after its alignment: a right-to-left
    // line stands at the right of the column.
    const QRectF drawn = line.naturalTextRect();
    if (accuracy == Qt::ExactHit && (point.x() < drawn.left() || point.x() > drawn.right()))
        return -1;
    // An exact hit finds the character under the point, as the widget's own
    // layout finds it; any other the nearest place between two. A pre-edit
    // shown in the row is no text: a hit on it is where it stands.
    int at = line.xToCursor(
        point.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
    // A row cut out of one cluster (a letter under thousands of marks,
    // broken where a piece of it starts) has no place of its own between
    // characters, and the toolkit answers with the cluster's start, rows
    // above: the hit stays in the row it is in.
    const int start = line.textStart();
    if (!layout.isValidCursorPosition(start) && (at < start || at > start + line.textLength()))
        at = start;
    return tmvc::qt::native::preedit_places::in_text(layout, at);
}

} // namespace quobit::ui
