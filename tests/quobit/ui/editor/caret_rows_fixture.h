#pragma once

// A long text document view in which Up and Down are pressed one at a time,
// each checked to land on the row next to the one the caret was shown in,
// as the editor lays the rows out once the key is done.

#include "tmvc/position.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/preedit_places.h"

#include "quobit/ui/editor/long_text_view_fixture.h"
#include "support/drain_events.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quobit::ui::test {

// Up and Down row by row where the rows are placed by estimate: through a
// long line that the editor holds in part, and into a line that an Undo has
// just made again.
class caret_rows_test : public long_text_view_test {
protected:
    // A row as the editor lays it out now: its block and its number there.
    struct row {
        int block = -1;
        int number = -1;
    };

    row row_of(const tmvc::position& p)
    {
        const QTextCursor cursor = tmvc::qt::native::cursor_for_range(&edit(), p, p);
        const QTextBlock block = cursor.block();
        // Asked through the widget, which lays the block out.
        (void)edit().cursorRect(cursor);
        const QTextLayout* laid_out = block.layout();
        if (!laid_out || laid_out->lineCount() == 0)
            return {};
        // A pre-edit shown in the block stands among its places.
        const int at = tmvc::qt::native::preedit_places::in_layout(*laid_out, cursor.positionInBlock());
        return {block.blockNumber(), laid_out->lineForTextPosition(at).lineNumber()};
    }

    // The row after (before) `r` in the editor's document.
    row next_row(const row& r, bool down)
    {
        const QTextBlock block = edit().document()->findBlockByNumber(r.block);
        if (down)
            return r.number + 1 < block.layout()->lineCount() ? row{r.block, r.number + 1} : row{r.block + 1, 0};
        if (r.number > 0)
            return {r.block, r.number - 1};
        const QTextBlock before = block.previous();
        return {r.block - 1, before.isValid() ? std::max(1, before.layout()->lineCount()) - 1 : -1};
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&edit(), key, modifiers);
        (void)support::deliver_events();
    }

    // The top of the caret's row in the text, as the view shows it.
    int caret_top() { return edit().cursorRect().top() + edit().verticalScrollBar()->value(); }

    // The top of row `r` in the text.
    int top_of(const row& r)
    {
        const QTextBlock block = edit().document()->findBlockByNumber(r.block);
        if (!block.isValid() || !block.layout() || r.number >= block.layout()->lineCount())
            return -1;
        QTextCursor cursor(block);
        cursor.setPosition(
            block.position()
            + tmvc::qt::native::preedit_places::in_text(*block.layout(), block.layout()->lineAt(r.number).textStart()));
        return edit().cursorRect(cursor).top() + edit().verticalScrollBar()->value();
    }

    // Down (`down`) or Up once: the caret lands on the row next to the one
    // it was shown in, as the editor lays the rows out once the key is
    // done, and is shown.
    ::testing::AssertionResult one_row(bool down)
    {
        const tmvc::position from = text().selection.caret();
        const int from_top = caret_top();
        press(down ? Qt::Key_Down : Qt::Key_Up);
        const tmvc::position to = text().selection.caret();
        if (!tmvc::qt::native::holds_position(*edit().document(), to))
            return ::testing::AssertionFailure() << "the editor does not hold the caret";
        const row is = row_of(to);
        const int passed = top_of(next_row(is, !down));
        if (passed != from_top)
            return ::testing::AssertionFailure() << "from " << from.line << ":" << from.column << " at y " << from_top
                                                 << " to " << to.line << ":" << to.column << " at y " << caret_top()
                                                 << ", the row " << (down ? "above" : "under") << " it at y " << passed;
        if (!edit().viewport()->rect().intersects(edit().cursorRect()))
            return ::testing::AssertionFailure() << "the caret is out of view";
        return ::testing::AssertionSuccess();
    }

    // A page (Page Down or Page Up): the caret keeps its place in the view,
    // and it and the view move by the view's height less a row.
    ::testing::AssertionResult one_page(bool down)
    {
        const int row = QFontMetrics(edit().font()).lineSpacing();
        const int step = std::max(edit().viewport()->height() - edit().cursorRect().height(), row);
        const int on_screen = edit().cursorRect().top();
        const int from = caret_top();
        press(down ? Qt::Key_PageDown : Qt::Key_PageUp);
        const int moved = caret_top() - from;
        if (std::abs(std::abs(moved) - step) > row || (moved > 0) != down)
            return ::testing::AssertionFailure() << "the caret moved by " << moved << " px, a page is " << step;
        if (std::abs(edit().cursorRect().top() - on_screen) > 1)
            return ::testing::AssertionFailure()
                << "the caret went from " << on_screen << " to " << edit().cursorRect().top() << " in the view";
        return ::testing::AssertionSuccess();
    }
};

} // namespace quobit::ui::test
