#pragma once

// A shown text document view over a text of many lines with a line of
// megabytes among them, so that the editor's document holds a window of
// the text, and places of the caret at the window's edges, where the
// editor's document and the model part.

#include "quobit/ui/editor/page_text_layout.h"
#include "tmvc/qt/native/cursor_for_range.h"

#include "quobit/ui/editor/text_document_view_fixture.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quobit::ui::test {

class long_text_view_test : public text_document_view_test {
protected:
    // The short lines before the long one, the long one's length, and the
    // short lines after it.
    static constexpr std::size_t long_line = 1200;
    static constexpr std::size_t long_length = 600000;
    static constexpr std::size_t lines_after = 1500;

    // "line N of the text" for N from `first` on, each with its break.
    static std::wstring short_lines(std::size_t first, std::size_t count)
    {
        std::wstring text;
        for (std::size_t i = first; i < first + count; ++i)
            text += L"line " + std::to_wstring(i) + L" of the text\n";
        return text;
    }

    // Words of CJK and Latin letters, with a pair of surrogates now and then.
    static std::wstring long_line_text()
    {
        const std::wstring word = L"\x4E2D\x6587 words \xD83D\xDE00 ";
        std::wstring line;
        while (line.size() + word.size() <= long_length)
            line += word;
        line.resize(long_length, L'x');
        return line;
    }

    void open(const std::wstring& content) { show_text(content); }

    void open_long_text()
    {
        open(short_lines(0, long_line) + long_line_text() + L"\n" + short_lines(long_line + 1, lines_after));
    }

    // The offset of `p` in the whole text `whole`, counted in it.
    static std::size_t offset_in(const std::wstring& whole, const tmvc::position& p)
    {
        std::size_t offset = 0;
        for (std::size_t line = 0; line < p.line; ++line)
            offset = whole.find(L'\n', offset) + 1;
        return offset + p.column;
    }

    page_text_layout& layout() { return *dynamic_cast<page_text_layout*>(edit().document()->documentLayout()); }

    void put_caret(const tmvc::position& caret, const tmvc::position& anchor)
    {
        text().controller.select(anchor, caret);
        (void)support::deliver_events();
    }

    // The first and the last place of the text that the editor's document
    // holds.
    tmvc::range held()
    {
        const QTextDocument& document = *edit().document();
        const std::size_t last = view->text_view()->end_line() - 1;
        return {{view->text_view()->first_line(), tmvc::qt::native::first_column_of(document)},
                {last, text().model.line_length(last) - tmvc::qt::native::cut_after_of(document)}};
    }

    // Moves the view, the caret staying where it is, until the window's
    // first row (`first`) or last row holds the caret, or the row next to
    // it (the rows of the window's ends are placed by estimate before they
    // are laid out): each try jumps far away, then back by as much as the
    // window's edge stood from the caret's row, so that the window is filled
    // anew around the view.
    ::testing::AssertionResult window_edge_at_caret(bool first)
    {
        QScrollBar& bar = *edit().verticalScrollBar();
        const tmvc::position caret = text().selection.caret();
        const qreal row = QFontMetricsF(edit().font()).lineSpacing();
        for (int attempt = 0; attempt < 12; ++attempt) {
            const tmvc::position edge = first ? held().start : held().end;
            const qreal edge_top = layout().column_top(edge.line, edge.column);
            const qreal caret_top = layout().column_top(caret.line, caret.column);
            const bool held_here = tmvc::qt::native::holds_position(*edit().document(), caret);
            if (held_here && std::abs(edge_top - caret_top) < 1.5 * row)
                return ::testing::AssertionSuccess();
            qreal by = caret_top - edge_top;
            if (!held_here)
                by += first ? -row : row;
            const int back = bar.value() + int(by);
            bar.setValue(bar.value() > bar.maximum() / 2 ? 0 : bar.maximum());
            (void)support::deliver_events();
            bar.setValue(back);
            (void)support::deliver_events();
        }
        return ::testing::AssertionFailure() << "the window's edge never reached the caret's row";
    }
};

} // namespace quobit::ui::test
