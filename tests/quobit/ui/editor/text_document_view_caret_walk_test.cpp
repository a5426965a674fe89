// Walks of Up, Down and the page keys through lines of megabytes that the
// editor holds in part, from wherever the caret stands in the view: each
// press moves one row or one view, at the remembered x, and as many presses
// back come back to the row and column the walk started from.

#include "quobit/ui/editor/line_pieces.h"
#include "quobit/ui/editor/page_text_layout.h"
#include "tmvc/position.h"
#include "tmvc/qt/native/cursor_for_range.h"

#include "quobit/ui/editor/caret_rows_fixture.h"
#include "support/drain_events.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

using tmvc::position;

std::wstring repeated(const std::wstring& part, std::size_t length)
{
    std::wstring out;
    while (out.size() < length)
        out += part;
    out.resize(length);
    return out;
}

std::wstring words_line()
{
    return repeated(L"lorem ipsum dolor sit amet, consectetur adipiscing elit ", 600000);
}

std::wstring minified_line()
{
    return repeated(L"function q(a,b){return a.map(x=>x*b).filter(Boolean)};var k=[1,2,3],z={a:1,b:\"s\"};", 2000000);
}

std::wstring base64_line()
{
    const wchar_t* digits = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring line(2000000, L'A');
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = digits[(i * 37 + i / 7) % 64];
    return line;
}

// Where the walk starts: a row of the view pressed (its top row, its
// middle one, the one at its bottom) left of the row or in its middle, or
// the long line's first column.
enum class place { top_row, middle_row, bottom_row, line_start };

struct walk_case {
    const char* name;
    std::wstring (*line)();
    double scrolled; // where the scroll bar stands, of its range
    place where;
    bool row_start;
    int view_height;
    bool composing; // with an input method's pre-edit shown at the caret
    int rows;
    int pages;
};

const walk_case walk_cases[] = {
    {"base64_top_row", base64_line, 0.3, place::top_row, false, 500, false, 500, 15},
    {"base64_top_row_low_view", base64_line, 0.3, place::top_row, false, 400, false, 60, 15},
    {"minified_top_row_start", minified_line, 0.4, place::top_row, true, 400, false, 60, 6},
    {"words_top_row", words_line, 0.5, place::top_row, false, 400, false, 500, 15},
    {"words_bottom_row", words_line, 0.5, place::bottom_row, false, 400, false, 60, 6},
    {"words_line_start", words_line, 0, place::line_start, false, 500, false, 500, 6},
};

class caret_walks : public caret_rows_test, public ::testing::WithParamInterface<walk_case> {
protected:
    static constexpr std::size_t long_at = 10;

    void SetUp() override
    {
        caret_rows_test::SetUp();
        const walk_case& c = GetParam();
        open(short_lines(0, long_at) + c.line() + L"\n" + short_lines(long_at + 1, 10));
        view->resize(view->width(), view->height() + c.view_height - edit().viewport()->height());
        (void)support::drain_events();
        if (c.where == place::line_start)
            put_caret({long_at, 0}, {long_at, 0});
        else
            press_in_view(c.scrolled, c.where, c.row_start);
        ASSERT_EQ(text().selection.caret().line, long_at);
        if (c.composing) {
            QInputMethodEvent composed(QStringLiteral("\x3042\x3044"), {});
            QApplication::sendEvent(&edit(), &composed);
            (void)support::drain_events();
        }
    }

    // Presses a row of the view as the scroll bar puts it.
    void press_in_view(double scrolled, place where, bool row_start)
    {
        QScrollBar& bar = *edit().verticalScrollBar();
        bar.setValue(int(bar.maximum() * scrolled));
        (void)support::drain_events();
        const int row = QFontMetrics(edit().font()).lineSpacing();
        const int height = edit().viewport()->height();
        const int y = where == place::top_row ? row + row / 2
            : where == place::middle_row      ? height / 2
                                              : height - 2 * row;
        const int left = int(layout().margins().left());
        const int x = row_start ? left - 2 : left + 300;
        QTest::mouseClick(edit().viewport(), Qt::LeftButton, {}, QPoint(x, y));
        (void)support::drain_events();
    }

    // Each press moves one row (or one page); as many back come back to the
    // places passed, in turn, and to the place left.
    void there_and_back(bool down, int presses, ::testing::AssertionResult (caret_walks::*press)(bool),
                        const char* name)
    {
        const position from = text().selection.caret();
        std::vector<position> passed;
        for (int i = 0; i < presses; ++i) {
            passed.push_back(text().selection.caret());
            ASSERT_TRUE((this->*press)(down)) << name << (down ? " down " : " up ") << i;
        }
        for (int i = presses - 1; i >= 0; --i) {
            ASSERT_TRUE((this->*press)(!down)) << name << (down ? " up " : " down ") << presses - 1 - i;
            ASSERT_EQ(text().selection.caret(), passed[std::size_t(i)]) << "back " << presses - 1 - i;
        }
        ASSERT_EQ(text().selection.caret(), from);
    }

    void rows_there_and_back(bool down, int rows) { there_and_back(down, rows, &caret_walks::one_row, "row"); }

    void pages_there_and_back(bool down, int pages) { there_and_back(down, pages, &caret_walks::one_page, "page"); }
};

TEST_P(caret_walks, rows_there_and_back_come_back)
{
    rows_there_and_back(true, GetParam().rows);
    // From a line's first column Up leaves the line.
    if (GetParam().where != place::line_start)
        rows_there_and_back(false, GetParam().rows);
}

TEST_P(caret_walks, pages_there_and_back_come_back)
{
    pages_there_and_back(true, GetParam().pages);
    if (GetParam().where != place::line_start)
        pages_there_and_back(false, GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(lines, caret_walks, ::testing::ValuesIn(walk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Up and Down through a line of combining marks, with or without a letter
// under them: the toolkit draws such a line as one row or a few, each key
// moves one of them, from inside the line and from the lines next to it,
// and as many keys back come back.
struct marks_case {
    const char* name;
    bool letter;
    std::size_t marks;
    bool from_inside;
};

const marks_case marks_cases[] = {
    {"marks_70000_inside", false, 70000, true},
    {"marks_70000_beside", false, 70000, false},
    {"letter_70000_beside", true, 70000, false},
};

class marks_walks : public caret_rows_test, public ::testing::WithParamInterface<marks_case> {
protected:
    static constexpr std::size_t marks_at = 20;

    void SetUp() override
    {
        caret_rows_test::SetUp();
        const marks_case& c = GetParam();
        open(short_lines(0, marks_at) + (c.letter ? L"a" : L"") + std::wstring(c.marks, L'\x0301') + L"\n"
             + short_lines(marks_at + 1, 20));
        (void)support::drain_events();
    }

    // Each key moves one row, as many back come back.
    void walk(bool down, int rows)
    {
        std::vector<position> passed;
        for (int i = 0; i < rows; ++i) {
            passed.push_back(text().selection.caret());
            ASSERT_TRUE(one_row(down)) << (down ? "Down " : "Up ") << i;
        }
        for (int i = rows - 1; i >= 0; --i) {
            ASSERT_TRUE(one_row(!down)) << (down ? "Up " : "Down ") << rows - 1 - i;
            ASSERT_EQ(text().selection.caret(), passed[std::size_t(i)]) << "back " << rows - 1 - i;
        }
    }
};

TEST_P(marks_walks, rows_there_and_back_come_back)
{
    const marks_case& c = GetParam();
    const std::size_t length = text().model.line_length(marks_at);
    if (c.from_inside) {
        // Where a row starts: the rows of one cluster start where its
        // pieces do, and a place inside a row of marks is not found again.
        const std::size_t middle = length / 2 / line_pieces::piece_units * line_pieces::piece_units;
        put_caret({marks_at, middle}, {marks_at, middle});
        walk(true, 4);
        walk(false, 4);
        return;
    }
    put_caret({marks_at - 2, 3}, {marks_at - 2, 3});
    walk(true, 3);
    put_caret({marks_at + 2, 3}, {marks_at + 2, 3});
    walk(false, 3);
}

INSTANTIATE_TEST_SUITE_P(lines, marks_walks, ::testing::ValuesIn(marks_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quobit::ui::test
