#pragma once

// Where a text view shows its caret, and whether a key moved it a page: for
// the view's own tests and for those of the editor under other layouts.

#include <QFontMetrics>
#include <QRect>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tmvc::test {

// Where a QTextEdit shows its caret: on screen (viewport pixels) and in the
// text (the screen place plus how far the view has scrolled).
struct caret_place {
    QRect on_screen;
    int text_x = 0;
    int text_top = 0;
    int scroll = 0;
};

inline caret_place caret_place_of(const QTextEdit& edit)
{
    const QRect rect = edit.cursorRect();
    const int across = edit.horizontalScrollBar()->value();
    const int down = edit.verticalScrollBar()->value();
    return {rect, rect.center().x() + across, rect.top() + down, down};
}

// Page Down (`down`) or Page Up moved the caret a page: by the viewport's
// height less one row, give or take less than a row (the caret goes to a
// row, not a pixel), at the same x give or take one character; and the view
// scrolled by as much, so the caret kept its place on screen.
inline ::testing::AssertionResult moved_a_page(const QTextEdit& edit, const caret_place& before,
                                               const caret_place& after, bool down)
{
    const int row = before.on_screen.height();
    const int page = edit.viewport()->height() - row;
    const int moved = down ? after.text_top - before.text_top : before.text_top - after.text_top;
    if (std::abs(moved - page) >= row)
        return ::testing::AssertionFailure()
            << "the caret moved " << moved << " px for a page of " << page << " px (rows of " << row << " px)";
    const int character = QFontMetrics(edit.font()).maxWidth();
    if (std::abs(after.text_x - before.text_x) > character)
        return ::testing::AssertionFailure() << "the caret went from x " << before.text_x << " to x " << after.text_x;
    if (after.scroll - before.scroll != after.text_top - before.text_top)
        return ::testing::AssertionFailure()
            << "the view scrolled " << after.scroll - before.scroll << " px for a caret that moved "
            << after.text_top - before.text_top << " px";
    if (after.on_screen.top() != before.on_screen.top())
        return ::testing::AssertionFailure()
            << "the caret went from y " << before.on_screen.top() << " to y " << after.on_screen.top() << " on screen";
    return ::testing::AssertionSuccess();
}

// The caret is wholly inside the viewport.
inline bool caret_in_view(const QTextEdit& edit)
{
    return edit.viewport()->rect().contains(edit.cursorRect());
}

} // namespace tmvc::test
