// An input method composes at the caret wherever it is and whatever the
// editor's document holds of the text: its pre-edit shows there, its commit
// lands there and no other unit of the text changes; what it reads of the
// text around the caret is the model's.

#include "quobit/ui/editor/line_pieces.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include "quobit/ui/editor/input_method_view_fixture.h"
#include "support/qt_message_capture.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quobit::ui::test {
namespace {

using tmvc::position;

// Where the caret stands when the input method composes, with `selected`
// units selected before it.
struct place_case {
    const char* name;
    std::function<void(std::size_t selected)> go;
};

// What the input method does there, and what it makes of the text at the
// caret (`offset` in the whole text): selection start, selection end.
struct composing_case {
    const char* name;
    // Units selected before the caret.
    std::size_t selected;
    std::function<void()> compose;
    QString inserted;
    // Units that the commit replaces before the caret (besides the selection).
    std::size_t replaced_before;
    // Units of the inserted text after the caret once it is in.
    std::size_t caret_back = 0;
};

TEST_F(input_method_test, composing_changes_the_text_at_the_caret_and_nothing_else)
{
    const auto select_before = [this](const position& caret, std::size_t selected) {
        put_caret(caret, {caret.line, caret.column - selected});
    };
    const auto at_window_edge = [&](position caret, bool first) {
        return [=, this](std::size_t selected) {
            select_before(caret, selected);
            ASSERT_TRUE(window_edge_at_caret(first));
        };
    };
    // The editor's first (last) row held of a long line is a piece's first
    // (last) row: a column a little after the start (before the end) of the
    // piece in the line's middle, with room before it for what the input
    // method selects or replaces.
    const QString long_text = utf::to_qstring(long_line_text());
    const std::size_t piece = line_pieces::piece_start(long_text, long_length / 2);
    const std::size_t piece_end = line_pieces::next_piece(long_text, piece);
    const std::vector<place_case> places = {
        {"a long line's first row held", at_window_edge({long_line, piece + 8}, true)},
        {"a long line's last row held", at_window_edge({long_line, piece_end - 2}, false)},
        {"the window's first short line", at_window_edge({long_line / 2, 4}, true)},
        {"the window's last short line", at_window_edge({long_line / 2, 4}, false)},
        {"a short line in view",
         [&](std::size_t selected) {
             select_before({lines_after, 6}, selected);
         }},
        {"a caret out of view",
         [&](std::size_t selected) {
             select_before({long_line + 100, 6}, selected);
             edit().verticalScrollBar()->setValue(0);
             (void)support::deliver_events();
             ASSERT_FALSE(tmvc::qt::native::holds_position(*edit().document(), text().selection.caret()));
         }},
    };
    const std::vector<composing_case> cases = {
        {"pre-edit, then commit", 0,
         [this] {
             input_method(QStringLiteral("n"), {});
             EXPECT_TRUE(shows_preedit(QStringLiteral("n")));
             input_method(QStringLiteral("ni"), {});
             EXPECT_TRUE(shows_preedit(QStringLiteral("ni")));
             input_method(QStringLiteral("nih"), {});
             input_method({}, QString::fromUtf8("\xe4\xbd\xa0"));
             EXPECT_TRUE(shows_preedit({}));
         },
         QString::fromUtf8("\xe4\xbd\xa0"), 0},
        {"commit over a selection", 3, [this] { input_method({}, QString::fromUtf8("\xe5\xa5\xbd")); },
         QString::fromUtf8("\xe5\xa5\xbd"), 0},
        {"pre-edit over a selection, then commit", 2,
         [this] {
             input_method(QStringLiteral("h"), {});
             EXPECT_TRUE(shows_preedit(QStringLiteral("h")));
             input_method({}, QStringLiteral("H"));
         },
         QStringLiteral("H"), 0},
        {"commit replacing the unit before the caret", 0, [this] { input_method({}, QStringLiteral("E"), -1, 1); },
         QStringLiteral("E"), 1},
        {"the input method selects the units before the caret and composes over them", 0,
         [this] {
             const position caret = text().selection.caret();
             input_method({}, {}, 0, 0, selecting(read_caret() - 3, 3));
             EXPECT_EQ(text().selection.anchor(), (position{caret.line, caret.column - 3}));
             EXPECT_EQ(text().selection.caret(), caret);
             EXPECT_TRUE(shows_text());
             input_method(QStringLiteral("k"), {});
             EXPECT_TRUE(shows_preedit(QStringLiteral("k")));
             input_method({}, QStringLiteral("K"));
         },
         QStringLiteral("K"), 3},
        {"a commit that puts the caret inside it", 0,
         [this] { input_method({}, QStringLiteral("AB"), 0, 0, selecting(read_caret() + 1, 0)); }, QStringLiteral("AB"),
         0, 1},
    };
    open_long_text();
    const std::wstring original = text().get_text();
    for (const auto& place : places) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(place.name) + ", " + c.name);
            text().set_text(original);
            (void)support::deliver_events();
            place.go(c.selected);
            if (::testing::Test::HasFatalFailure())
                return;
            const position caret = text().selection.caret();
            const std::size_t at = offset_in(original, caret) - c.selected - c.replaced_before;
            c.compose();
            std::wstring expected = original;
            expected.replace(at, c.selected + c.replaced_before, utf::to_wstring(c.inserted));
            const std::wstring result = text().get_text();
            if (result.size() != expected.size()) {
                ADD_FAILURE() << "the text has " << result.size() << " units, " << expected.size() << " expected";
                continue;
            }
            const auto differ = std::mismatch(result.begin(), result.end(), expected.begin());
            EXPECT_EQ(differ.first, result.end())
                << "first unit changed at " << (differ.first - result.begin()) << ", the edit at " << at;
            EXPECT_EQ(text().selection.caret(),
                      (position{caret.line,
                                caret.column - c.selected - c.replaced_before + std::size_t(c.inserted.size())
                                    - c.caret_back}));
            EXPECT_TRUE(shows_text());
        }
    }
}

// ---- a composition beside other input ---------------------------------------

// An edit of the caret's line, before the caret, that the input method does
// not make: it takes away the `units` code units before `caret`.
struct beside_case {
    const char* name;
    // Before the input method composes.
    std::function<void(const position& caret, std::size_t units)> before;
    std::function<void(const position& caret, std::size_t units)> act;
    // The composition goes on at the caret (else it has ended).
    bool composing;
};

TEST_F(input_method_test, edits_and_presses_beside_a_composition_leave_no_pre_edit_behind)
{
    open_long_text();
    const auto none = [](const position&, std::size_t) {};
    const auto cut = [](const position& caret, std::size_t units) {
        return tmvc::range{{caret.line, caret.column - units}, caret};
    };
    const auto press = [this](Qt::KeyboardModifiers modifiers) {
        return [this, modifiers](const position&, std::size_t) {
            // On the row above the caret's.
            const QPoint point = edit().cursorRect().center() - QPoint(0, edit().fontMetrics().lineSpacing());
            QTest::mouseClick(edit().viewport(), Qt::LeftButton, modifiers, point);
        };
    };
    const std::vector<beside_case> cases = {
        {"a press", none, press({}), false},
        {"a Shift+click", none, press(Qt::ShiftModifier), false},
        {"an agent's tool edit", none,
         [&](const position& caret, std::size_t units) { text().model.erase(cut(caret, units)); }, true},
        {"a text action's answer", none,
         [&](const position& caret, std::size_t units) {
             action_script.reply_text(L"A");
             text().selection.set_selection(cut(caret, units).start, caret);
             agent().start_action(L"Shorten");
             settle();
         },
         true},
        {"Undo",
         [&](const position& caret, std::size_t units) {
             text().controller.insert_at(cut(caret, units).start, std::u16string(units, u'u'));
         },
         [&](const position&, std::size_t) { text().controller.undo(); }, true},
        {"Redo",
         [&](const position& caret, std::size_t units) {
             text().controller.erase(cut(caret, units));
             text().controller.undo();
         },
         [&](const position&, std::size_t) { text().controller.redo(); }, true},
        {"an accessibility edit", none,
         [&](const position& caret, std::size_t units) {
             const std::wstring whole = text().get_text();
             const int at = int(offset_in(whole, caret));
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit());
             ASSERT_NE(accessible, nullptr);
             accessible->editableTextInterface()->deleteText(at - int(units), at);
         },
         true},
    };
    struct place {
        const char* name;
        position caret;
        // Whole characters before the caret.
        std::size_t units;
    };
    const std::vector<place> places = {
        {"a short line", {long_line + 20, 6}, 5},
        {"a long line held in part", {long_line, long_length / 2}, 12},
    };
    const std::wstring original = text().get_text();
    const QString preedit = QStringLiteral("nihao");
    for (const auto& where : places) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(where.name) + ", " + c.name);
            text().set_text(original);
            settle();
            put_caret(where.caret, where.caret);
            c.before(where.caret, where.units);
            settle();
            const support::qt_message_capture warnings;
            input_method(preedit, {});
            ASSERT_TRUE(shows_preedit_only_at_caret(preedit));
            c.act(text().selection.caret(), where.units);
            settle();
            EXPECT_TRUE(shows_preedit_only_at_caret(c.composing ? preedit : QString()));
            EXPECT_TRUE(shows_text());
            // Down goes on from the caret, the composition with it, and the
            // input method's commit lands at the caret.
            const position from = text().selection.caret();
            QTest::keyClick(&edit(), Qt::Key_Down);
            EXPECT_GT(text().selection.caret(), from);
            EXPECT_TRUE(shows_preedit_only_at_caret(c.composing ? preedit : QString()));
            std::wstring expected = text().get_text();
            expected.insert(offset_in(expected, text().selection.caret()), L"\x4f60");
            input_method({}, QString::fromUtf8("\xe4\xbd\xa0"));
            EXPECT_TRUE(text().get_text() == expected);
            EXPECT_TRUE(shows_preedit_only_at_caret({}));
            EXPECT_TRUE(shows_text());
            EXPECT_EQ(warnings.messages(), std::vector<std::string>{});
        }
    }
}

TEST_F(input_method_test, rows_laid_out_with_a_pre_edit_start_at_text_columns)
{
    // The rows of a long line held in part, with a pre-edit of an odd
    // number of units shown in it: the window's cuts and the rows' places
    // (the column that starts the row at a height, and back) count the
    // line's text alone, never a unit of the pre-edit, so none falls inside
    // a pair of surrogates, and each is where the editor draws that column
    // and where a point there hits.
    open_long_text();
    const position caret{long_line, long_length / 2};
    put_caret(caret, caret);
    input_method(QStringLiteral("abc"), {});
    ASSERT_TRUE(shows_preedit_only_at_caret(QStringLiteral("abc")));
    const auto& line = text().model.line(long_line);
    // The caret's row at the view's top, the rows under it in view.
    QScrollBar& scroll_bar = *edit().verticalScrollBar();
    scroll_bar.setValue(scroll_bar.value() + edit().cursorRect().top() - edit().fontMetrics().lineSpacing());
    (void)support::deliver_events();
    ASSERT_TRUE(shows_preedit_only_at_caret(QStringLiteral("abc")));
    const int bar = scroll_bar.value();
    const QRect caret_row = edit().cursorRect();
    int checked = 0;
    // The rows under the caret's, as far as the view shows.
    for (int y = caret_row.bottom() + 2; y < edit().viewport()->height(); y += edit().fontMetrics().lineSpacing() / 2) {
        const std::size_t column = layout().column_at(long_line, y + bar);
        if (!tmvc::qt::native::holds_position(*edit().document(), {long_line, column}) || column <= caret.column)
            continue;
        SCOPED_TRACE(::testing::Message() << "column " << column);
        EXPECT_FALSE(utf::splits_pair(line, column));
        const auto rect_of = [&](std::size_t at) {
            return edit().cursorRect(tmvc::qt::native::cursor_for_range(&edit(), {long_line, at}, {long_line, at}));
        };
        // The column is drawn on the row at that height, as its first.
        const QRect drawn = rect_of(column);
        // Rows stand at fractional heights, the editor's rectangle in whole
        // pixels: a height just before a row's end may lie a pixel past it.
        EXPECT_LE(drawn.top(), y);
        EXPECT_GE(drawn.bottom() + 1, y);
        EXPECT_LT(rect_of(column - 1).top(), drawn.top());
        EXPECT_NEAR(layout().column_top(long_line, column) - bar, qreal(drawn.top()), 1.0);
        // And a point there hits it.
        EXPECT_EQ(tmvc::qt::native::caret_of(edit().cursorForPosition(QPoint(drawn.left(), y))),
                  (position{long_line, column}));
        ++checked;
    }
    EXPECT_GT(checked, 3);
}

TEST_F(input_method_test, an_empty_event_leaves_the_view_where_it_is)
{
    open_long_text();
    for (const bool composing : {false, true}) {
        SCOPED_TRACE(composing ? "a pre-edit shown" : "none shown");
        put_caret({long_line + 300, 4}, {long_line + 300, 4});
        if (composing)
            input_method(QStringLiteral("ni"), {});
        edit().verticalScrollBar()->setValue(0);
        (void)support::deliver_events();
        const int top = edit().verticalScrollBar()->value();
        QInputMethodEvent empty;
        QApplication::sendEvent(&edit(), &empty);
        (void)support::deliver_events();
        EXPECT_EQ(edit().verticalScrollBar()->value(), top);
        EXPECT_EQ(text().selection.caret(), (position{long_line + 300, 4}));
        EXPECT_TRUE(shows_text());
        // Nothing composes any more; what comes next shows at the caret.
        input_method(QStringLiteral("k"), {});
        EXPECT_TRUE(shows_preedit_only_at_caret(QStringLiteral("k")));
        input_method({}, {});
    }
}

// ---- an input method's selection and a press, wherever the window cuts ----

// Where the caret stands in the long line (or beside it) as the input method
// composes, the window cut at a place each.
struct cut_case {
    const char* name;
    position caret;
    // The window's first (true) or last (false) row held at the caret's row,
    // or the window left where showing the caret put it.
    std::optional<bool> edge;
};

std::vector<cut_case> cut_cases(std::size_t long_line, std::size_t piece, std::size_t piece_end)
{
    return {
        {"the middle of the long line", {long_line, piece + 40}, std::nullopt},
        {"the long line's first row held", {long_line, piece + 8}},
        {"the long line's last row held", {long_line, piece_end - 2}},
        {"a short line after the long line", {long_line + 5, 6}, std::nullopt},
    };
}

TEST_F(input_method_test, a_selection_anywhere_in_the_line_moves_the_caret_and_leaves_no_pre_edit_behind)
{
    // The input method's selection counts from the start of the text it read
    // around the caret: `read` is where the caret stands in it, `length` the
    // caret's line's length, `column` the caret's column there.
    struct selecting_case {
        const char* name;
        QString preedit;
        QString commit;
        std::function<std::pair<int, int>(int read, std::size_t column, std::size_t length)> selection;
    };
    const auto to_column = [](std::size_t target, int length_of_selection) {
        return [=](int read, std::size_t column, std::size_t) {
            return std::pair{read + int(target) - int(column), length_of_selection};
        };
    };
    const std::vector<selecting_case> cases = {
        {"no pre-edit, the caret to the line's start", {}, {}, to_column(0, 0)},
        {"no pre-edit, the caret to the line's end",
         {},
         {},
         [](int read, std::size_t column, std::size_t length) {
             return std::pair{read + int(length - column), 0};
         }},
        {"no pre-edit, the line's first units selected", {}, {}, to_column(0, 5)},
        {"no pre-edit, the caret far before the text read",
         {},
         {},
         [](int, std::size_t, std::size_t) {
             return std::pair{-(1 << 30), 0};
         }},
        {"a new pre-edit at the line's start", QStringLiteral("ka"), {}, to_column(0, 0)},
        {"a commit, then the caret at the line's start", {}, QStringLiteral("X"), to_column(0, 0)},
        {"a commit and a pre-edit, the caret at the line's start", QStringLiteral("k"), QStringLiteral("Y"),
         to_column(0, 0)},
        {"no pre-edit, the caret a little before",
         {},
         {},
         [](int read, std::size_t, std::size_t) {
             return std::pair{read - 4, 0};
         }},
    };
    open_long_text();
    const QString long_text = utf::to_qstring(long_line_text());
    const std::size_t piece = line_pieces::piece_start(long_text, long_length / 2);
    const std::size_t piece_end = line_pieces::next_piece(long_text, piece);
    const std::wstring original = text().get_text();
    for (const cut_case& place : cut_cases(long_line, piece, piece_end)) {
        for (const selecting_case& c : cases) {
            SCOPED_TRACE(std::string(place.name) + ", " + c.name);
            text().set_text(original);
            (void)support::deliver_events();
            put_caret(place.caret, place.caret);
            if (place.edge) {
                ASSERT_TRUE(window_edge_at_caret(*place.edge));
            }
            input_method(QStringLiteral("nihao"), {});
            ASSERT_TRUE(shows_preedit_only_at_caret(QStringLiteral("nihao")));
            const position caret = text().selection.caret();
            const std::size_t length = text().model.line_length(caret.line);
            const int read = read_caret();
            const auto [start, selected] = c.selection(read, caret.column, length);
            input_method(c.preedit, c.commit, 0, 0, selecting(start, selected));

            std::wstring expected = original;
            expected.insert(offset_in(original, caret), utf::to_wstring(c.commit));
            EXPECT_TRUE(text().get_text() == expected);
            // Counted from where the text read started, within the line.
            const std::size_t new_length = length + std::size_t(c.commit.size());
            const auto column_at = [&](std::int64_t offset) {
                return position{caret.line,
                                std::size_t(std::clamp<std::int64_t>(std::int64_t(caret.column) - read + offset, 0,
                                                                     std::int64_t(new_length)))};
            };
            EXPECT_EQ(text().selection.anchor(), column_at(start));
            EXPECT_EQ(text().selection.caret(), column_at(std::int64_t(start) + selected));
            EXPECT_TRUE(shows_preedit_only_at_caret(c.preedit));
            EXPECT_TRUE(shows_text());
            input_method({}, {});
            EXPECT_TRUE(shows_preedit_only_at_caret({}));
            // The lines beside the caret's are drawn as their text: a key
            // from the line under the long line goes up into its last row,
            // one from the line over it down into its first.
            put_caret({long_line + 1, 2}, {long_line + 1, 2});
            QTest::keyClick(&edit(), Qt::Key_Up);
            EXPECT_EQ(text().selection.caret().line, long_line);
            EXPECT_GT(text().selection.caret().column, text().model.line_length(long_line) - 1000);
            put_caret({long_line - 1, 2}, {long_line - 1, 2});
            QTest::keyClick(&edit(), Qt::Key_Down);
            EXPECT_EQ(text().selection.caret().line, long_line);
            EXPECT_LT(text().selection.caret().column, 1000U);
            EXPECT_TRUE(shows_text());
        }
    }
}

TEST_F(input_method_test, a_changed_pre_edit_takes_the_selection_away_wherever_the_window_cuts)
{
    // A selection made while composing (its anchor far before the caret, out
    // of the window, or near it), then an event that changes the pre-edit:
    // the selected text goes, as it goes in a plain editor, whatever the
    // window holds of it.
    struct ending_case {
        const char* name;
        QString preedit;
        QList<QInputMethodEvent::Attribute> attributes;
    };
    const std::vector<ending_case> cases = {
        {"the composition ended", {}, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1)}},
        {"another pre-edit", QStringLiteral("k"), {}},
    };
    open_long_text();
    const QString long_text = utf::to_qstring(long_line_text());
    const std::size_t piece = line_pieces::piece_start(long_text, long_length / 2);
    const std::wstring original = text().get_text();
    for (const std::size_t selected : {std::size_t(3), std::size_t(40000)}) {
        for (const ending_case& c : cases) {
            SCOPED_TRACE(std::to_string(selected) + " units selected, " + c.name);
            text().set_text(original);
            (void)support::deliver_events();
            const position caret{long_line, piece + 8};
            put_caret(caret, caret);
            ASSERT_TRUE(window_edge_at_caret(true));
            input_method(QStringLiteral("nihao"), {});
            const position anchor{long_line, caret.column - selected};
            put_caret(caret, anchor);
            ASSERT_TRUE(shows_preedit_only_at_caret(QStringLiteral("nihao")));
            ASSERT_EQ(tmvc::qt::native::holds_position(*edit().document(), anchor), selected < 100);
            input_method(c.preedit, {}, 0, 0, c.attributes);
            std::wstring expected = original;
            expected.erase(offset_in(original, anchor), selected);
            EXPECT_TRUE(text().get_text() == expected);
            EXPECT_EQ(text().selection.caret(), anchor);
            EXPECT_TRUE(shows_preedit_only_at_caret(c.preedit));
            EXPECT_TRUE(shows_text());
        }
    }
}

TEST_F(input_method_test, a_press_while_composing_puts_the_caret_under_the_point)
{
    // A press ends the composition (no input method takes it back here, so
    // its text goes), which changes the height of the pre-edit's line where
    // the pre-edit took rows of its own: the caret goes to the place that
    // was drawn under the point, and the view stays where it is, the lines
    // after the pre-edit's where they were drawn.
    struct pressing_case {
        const char* name;
        position caret;
        // The caret's row this many rows under the view's top (over it when
        // less than 0).
        int caret_row;
        // The point pressed, rows under the caret's row, and pixels from the
        // viewport's left.
        int rows;
        int x;
    };
    open_long_text();
    const std::size_t middle = long_length / 2;
    const std::size_t near_end = long_length - 30;
    const std::vector<pressing_case> presses = {
        {"the row over the caret's", {long_line, middle}, 3, -1, 30},
        {"the caret's row before the caret", {long_line, middle}, 3, 0, 1},
        {"two rows under the caret's", {long_line, middle}, 3, 2, 60},
        {"six rows under the caret's", {long_line, middle}, 3, 6, 200},
        {"a short line under the long line", {long_line, near_end}, 3, 5, 20},
        {"a short line, the caret's row over the view", {long_line, near_end}, -2, 6, 20},
        {"the long line, the caret's row over the view", {long_line, middle}, -2, 4, 20},
    };
    const std::vector<QString> preedits = {QStringLiteral("n"), QStringLiteral("nihao"), QString(40, u'w'),
                                           QString(300, u'm')};
    const std::wstring original = text().get_text();
    QScrollBar& bar = *edit().verticalScrollBar();
    const int row_height = edit().fontMetrics().lineSpacing();
    // The input method's caret at the pre-edit's start: the widget draws
    // the caret at the caret's place in the text.
    const QList<QInputMethodEvent::Attribute> caret_at_start = {
        QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1)};
    for (const pressing_case& c : presses) {
        for (const QString& preedit : preedits) {
            SCOPED_TRACE(std::string(c.name) + ", a pre-edit of " + std::to_string(preedit.size()) + " units");
            text().set_text(original);
            (void)support::deliver_events();
            put_caret(c.caret, c.caret);
            input_method(preedit, {}, 0, 0, caret_at_start);
            bar.setValue(bar.value() + edit().cursorRect().top() - c.caret_row * row_height);
            (void)support::deliver_events();
            ASSERT_TRUE(shows_preedit_only_at_caret(preedit));
            const QPoint point(c.x, edit().cursorRect().center().y() + c.rows * row_height);
            ASSERT_TRUE(edit().viewport()->rect().contains(point));
            const position under = tmvc::qt::native::caret_of(edit().cursorForPosition(point));
            const int top = bar.value();
            QTest::mouseClick(edit().viewport(), Qt::LeftButton, {}, point);
            EXPECT_EQ(text().selection.caret(), under);
            EXPECT_EQ(text().selection.anchor(), under);
            // A place on a line after the pre-edit's is drawn where it was,
            // under the point; above it, nothing moves.
            if (under.line > c.caret.line) {
                EXPECT_EQ(tmvc::qt::native::caret_of(edit().cursorForPosition(point)), under);
            } else {
                EXPECT_EQ(bar.value(), top);
            }
            EXPECT_TRUE(text().get_text() == original);
            EXPECT_TRUE(shows_preedit_only_at_caret({}));
            EXPECT_TRUE(shows_text());
        }
    }
}

// ---- what an input method reads --------------------------------------------------

// The answers to the questions that an input method asks about the text at
// the caret: through the query event that input contexts send, and by name
// through the editor's meta-object, as others ask.
struct answers {
    QString surrounding;
    int cursor = 0;
    int anchor = 0;
    int absolute = 0;
    QString selection;
    QString before;
    QString after;
};

answers asked_by_event(QWidget& editor)
{
    QInputMethodQueryEvent event(Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition
                                 | Qt::ImAbsolutePosition | Qt::ImCurrentSelection | Qt::ImTextBeforeCursor
                                 | Qt::ImTextAfterCursor);
    QApplication::sendEvent(&editor, &event);
    return {event.value(Qt::ImSurroundingText).toString(),  event.value(Qt::ImCursorPosition).toInt(),
            event.value(Qt::ImAnchorPosition).toInt(),      event.value(Qt::ImAbsolutePosition).toInt(),
            event.value(Qt::ImCurrentSelection).toString(), event.value(Qt::ImTextBeforeCursor).toString(),
            event.value(Qt::ImTextAfterCursor).toString()};
}

answers asked_by_name(QWidget& editor)
{
    const auto ask = [&](Qt::InputMethodQuery query) {
        QVariant answer;
        EXPECT_TRUE(QMetaObject::invokeMethod(&editor, "inputMethodQuery", Qt::DirectConnection,
                                              Q_RETURN_ARG(QVariant, answer), Q_ARG(Qt::InputMethodQuery, query),
                                              Q_ARG(QVariant, QVariant())));
        return answer;
    };
    return {ask(Qt::ImSurroundingText).toString(),  ask(Qt::ImCursorPosition).toInt(),
            ask(Qt::ImAnchorPosition).toInt(),      ask(Qt::ImAbsolutePosition).toInt(),
            ask(Qt::ImCurrentSelection).toString(), ask(Qt::ImTextBeforeCursor).toString(),
            ask(Qt::ImTextAfterCursor).toString()};
}

TEST_F(input_method_test, an_input_method_reads_the_model_at_the_caret_wherever_the_view_is)
{
    open_long_text();
    const std::wstring whole = text().get_text();
    struct reading_case {
        const char* name;
        position anchor;
        position caret;
        // Scrolled to the top of the text after the caret was placed.
        bool scrolled_away;
        // The columns of the caret's line given as the text around it, at
        // most (a pair of surrogates is not cut): the whole line when `to`
        // is npos.
        std::size_t from;
        std::size_t to;
    };
    constexpr std::size_t whole_line = std::wstring::npos;
    const std::size_t middle = long_length / 2;
    const std::vector<reading_case> cases = {
        {"a short line in view", {30, 2}, {30, 5}, false, 0, whole_line},
        {"a short line far from the view", {long_line + 900, 9}, {long_line + 900, 4}, true, 0, whole_line},
        {"a selection from the line above", {long_line + 899, 3}, {long_line + 900, 4}, true, 0, whole_line},
        {"the middle of a long line",
         {long_line, middle - 5},
         {long_line, middle},
         false,
         middle - 2048,
         middle + 2048},
        {"a long line's start", {long_line, 0}, {long_line, 10}, false, 0, 4096},
        {"a long line's end",
         {long_line, long_length},
         {long_line, long_length},
         false,
         long_length - 4096,
         long_length},
    };
    // `at` in `units`, moved off the second half of a surrogate pair by `by`.
    const auto whole_pair = [](const std::wstring& units, std::size_t at, int by) {
        return utf::splits_pair(units, at) ? at + by : at;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_caret(c.caret, c.anchor);
        if (c.scrolled_away) {
            edit().verticalScrollBar()->setValue(0);
            (void)support::deliver_events();
            ASSERT_FALSE(tmvc::qt::native::holds_position(*edit().document(), c.caret));
        }
        const std::wstring line =
            text().get_text({{c.caret.line, 0}, {c.caret.line, text().model.line_length(c.caret.line)}});
        const std::size_t from = whole_pair(line, c.from, 1);
        const std::size_t to = c.to == whole_line ? line.size() : whole_pair(line, c.to, -1);
        const std::size_t caret = offset_in(whole, c.caret);
        const std::size_t selection_start = offset_in(whole, std::min(c.anchor, c.caret));
        const std::size_t selection_end = offset_in(whole, std::max(c.anchor, c.caret));
        const std::size_t before = whole_pair(whole, caret - std::min<std::size_t>(caret, 1024), 1);
        const std::size_t after = whole_pair(whole, std::min(caret + 1024, whole.size()), -1);
        const int anchor_column = c.anchor.line < c.caret.line ? 0 : int(c.anchor.column - from);
        if (!c.scrolled_away) {
            // A point of the viewport three units before the caret.
            position there{c.caret.line, c.caret.column - 3};
            if (utf::splits_pair(line, there.column))
                --there.column;
            const QPoint point = edit().cursorRect(tmvc::qt::native::cursor_for_range(&edit(), there, there)).center();
            QVariant answer;
            ASSERT_TRUE(QMetaObject::invokeMethod(
                &edit(), "inputMethodQuery", Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer),
                Q_ARG(Qt::InputMethodQuery, Qt::ImCursorPosition), Q_ARG(QVariant, QVariant(QPointF(point)))));
            EXPECT_EQ(answer.toInt(), int(there.column - from));
        }
        for (const answers& got : {asked_by_event(edit()), asked_by_name(edit())}) {
            EXPECT_EQ(utf::to_wstring(got.surrounding), line.substr(from, to - from));
            EXPECT_EQ(got.cursor, int(c.caret.column - from));
            EXPECT_EQ(got.anchor, anchor_column);
            EXPECT_EQ(got.absolute, int(caret));
            EXPECT_EQ(utf::to_wstring(got.selection), whole.substr(selection_start, selection_end - selection_start));
            EXPECT_EQ(utf::to_wstring(got.before), whole.substr(before, caret - before));
            EXPECT_EQ(utf::to_wstring(got.after), whole.substr(caret, after - caret));
        }
    }
}

} // namespace
} // namespace quobit::ui::test
