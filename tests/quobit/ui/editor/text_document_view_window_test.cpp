// The editor's document holds the lines of a large text near the view: every
// change of the text (far from the view, near it, across the ends of what the
// document holds, too large to go into it) shows the model's lines at once;
// what the document holds follows the view as it scrolls; the caret and the
// selection reach out of it; clicks, keys and copying work over the whole
// text.

#include "quobit/ui/editor/line_pieces.h"
#include "quobit/ui/editor/page_text_layout.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include "quobit/ui/editor/text_document_view_fixture.h"
#include "support/drain_events.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QWheelEvent>
#include <QtMath>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quobit::ui::test {
namespace {

using tmvc::position;

constexpr int line_count = 20000;

std::wstring numbered_lines(const wchar_t* prefix, int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_wstring(i) + L" of the text\n";
    return text;
}

class text_document_view_window_test : public text_document_view_test {
protected:
    void open(const std::wstring& content = numbered_lines(L"row ", line_count)) { show_text(content); }

    page_text_layout& layout() { return *dynamic_cast<page_text_layout*>(edit().document()->documentLayout()); }

    // The editor's document holds the model's lines near the view, the lines
    // the view shows among them, and no more than a few views' worth; the
    // layout places every line of the text.
    ::testing::AssertionResult holds_the_view()
    {
        if (auto shown = shows_text(); !shown)
            return shown;
        const auto& window = *view->text_view();
        const int top = edit().verticalScrollBar()->value();
        const std::size_t first = std::size_t(layout().block_at(top));
        const std::size_t last = std::size_t(layout().block_at(top + edit().viewport()->height()));
        if (first < window.first_line() || last >= window.end_line())
            return ::testing::AssertionFailure()
                << "the view shows lines " << first << " to " << last << ", the editor holds " << window.first_line()
                << " to " << window.end_line();
        if (std::size_t(layout().line_count()) != text().model.line_count())
            return ::testing::AssertionFailure()
                << "the layout places " << layout().line_count() << " of " << text().model.line_count() << " lines";
        if (text().model.line_count() > 2000 && edit().document()->blockCount() > 1000)
            return ::testing::AssertionFailure() << "the editor holds " << edit().document()->blockCount() << " lines";
        // Held in part, a long line reaches past the view.
        const QTextDocument& document = *edit().document();
        QTextCursor start(edit().document());
        QTextCursor end(edit().document());
        end.movePosition(QTextCursor::End);
        if (tmvc::qt::native::first_column_of(document) > 0 && edit().cursorRect(start).top() > 0)
            return ::testing::AssertionFailure() << "the editor's text starts in the view";
        if (tmvc::qt::native::cut_after_of(document) > 0
            && edit().cursorRect(end).bottom() < edit().viewport()->height())
            return ::testing::AssertionFailure() << "the editor's text ends in the view";
        return ::testing::AssertionSuccess();
    }

    bool caret_shown() { return edit().viewport()->rect().intersects(edit().cursorRect()); }

    // Pixels of the text's colour in the viewport, drawn now.
    int dark_pixels()
    {
        const QImage shown = edit().viewport()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
        return dark;
    }

    void put_caret(const position& p)
    {
        text().controller.select(p, p);
        (void)support::deliver_events();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&edit(), key, modifiers);
        (void)support::deliver_events();
    }
};

// An edit of the text and where it is made, relative to the lines that the
// editor holds, with the caret in the middle of the text.
struct edit_case {
    const char* name;
    std::function<void(quobit::text::text_document& text, std::size_t first, std::size_t end)> edit;
    // Whether the caret's row is in view after it.
    bool caret_in_view;
};

class edits_anywhere : public text_document_view_window_test, public ::testing::WithParamInterface<edit_case> {};

TEST_P(edits_anywhere, show_the_model_s_lines_and_leave_the_view_on_text)
{
    open();
    put_caret({line_count / 2, 3});
    ASSERT_TRUE(holds_the_view());
    const std::size_t first = view->text_view()->first_line();
    const std::size_t end = view->text_view()->end_line();
    ASSERT_GT(first, 100u);
    ASSERT_LT(end + 100, std::size_t(line_count));
    GetParam().edit(text(), first, end);
    (void)support::deliver_events();
    EXPECT_TRUE(holds_the_view());
    EXPECT_GT(dark_pixels(), 0);
    if (GetParam().caret_in_view) {
        EXPECT_TRUE(caret_shown());
    }
    // Undone and redone, and typed into after.
    text().controller.undo();
    (void)support::deliver_events();
    EXPECT_TRUE(holds_the_view());
    text().controller.redo();
    (void)support::deliver_events();
    EXPECT_TRUE(holds_the_view());
    QTest::keyClicks(&edit(), "ok");
    (void)support::deliver_events();
    EXPECT_TRUE(holds_the_view());
    EXPECT_TRUE(caret_shown());
}

std::u16string u16(const std::wstring& text)
{
    return utf::to_utf16(text);
}

const edit_case edit_cases[] = {
    {"a_letter_far_above",
     [](quobit::text::text_document& t, std::size_t, std::size_t) {
         t.controller.insert_at({10, 2}, u16(L"x"));
     },
     true},
    {"lines_inserted_just_above",
     [](quobit::text::text_document& t, std::size_t first, std::size_t) {
         t.controller.insert_at({first - 1, 1}, u16(L"a\nb\nc\n"));
     },
     true},
    {"lines_erased_above",
     [](quobit::text::text_document& t, std::size_t first, std::size_t) {
         t.controller.erase({{20, 3}, {first - 2, 1}});
     },
     true},
    {"lines_inserted_below",
     [](quobit::text::text_document& t, std::size_t, std::size_t end) {
         t.controller.insert_at({end, 0}, u16(L"a\nb\n"));
     },
     true},
    {"lines_erased_below",
     [](quobit::text::text_document& t, std::size_t, std::size_t end) {
         t.controller.erase({{end + 3, 0}, {end + 50, 2}});
     },
     true},
    {"across_the_first_line_held",
     [](quobit::text::text_document& t, std::size_t first, std::size_t) {
         t.controller.erase({{first - 5, 2}, {first + 5, 2}});
     },
     true},
    {"across_the_last_line_held",
     [](quobit::text::text_document& t, std::size_t, std::size_t end) {
         t.controller.erase({{end - 5, 2}, {end + 5, 2}});
     },
     true},
    {"a_large_paste_at_the_caret",
     [](quobit::text::text_document& t, std::size_t, std::size_t) {
         t.controller.replace_selection(u16(numbered_lines(L"pasted ", 50000)));
     },
     true},
    {"a_large_paste_far_above",
     [](quobit::text::text_document& t, std::size_t, std::size_t) {
         t.controller.insert_at({3, 0}, u16(numbered_lines(L"pasted ", 50000)));
     },
     true},
    {"a_long_line_at_the_caret",
     [](quobit::text::text_document& t, std::size_t, std::size_t) {
         std::wstring line;
         while (line.size() < 300000)
             line += L"words of one line ";
         t.controller.replace_selection(u16(line));
     },
     true},
    {"everything_erased",
     [](quobit::text::text_document& t, std::size_t, std::size_t) {
         t.controller.select_all();
         t.controller.erase_selection();
     },
     true},
    {"everything_but_the_view_erased",
     [](quobit::text::text_document& t, std::size_t first, std::size_t end) {
         t.controller.erase({{end + 1, 0}, t.model.end_position()});
         t.controller.erase({{0, 0}, {first, 0}});
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(window, edits_anywhere, ::testing::ValuesIn(edit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(text_document_view_window_test, a_line_outside_the_window_replaced_in_place_keeps_its_place)
{
    open();
    const std::size_t far = view->text_view()->end_line() + 100;
    const qreal top = layout().block_top(int(far));
    const std::u16string replacement = u"ROW";
    text().model.replace({far, 0}, replacement.data(), replacement.data() + replacement.size());
    EXPECT_TRUE(holds_the_view());
    EXPECT_EQ(layout().block_top(int(far)), top);
    EXPECT_EQ(text().get_text({{far, 0}, {far, 3}}), L"ROW");
}

TEST_F(text_document_view_window_test, the_editor_follows_the_view_wherever_it_scrolls)
{
    open();
    QScrollBar& bar = *edit().verticalScrollBar();
    for (const double part : {0.5, 0.9, 1.0, 0.1, 0.0, 0.6}) {
        bar.setValue(int(bar.maximum() * part));
        ASSERT_TRUE(holds_the_view()) << "scrolled to " << part;
        // At the very end the view shows the empty last line alone.
        if (part < 1) {
            EXPECT_GT(dark_pixels(), 0) << "scrolled to " << part;
        }
    }
    QWidget& page = *edit().viewport();
    const QPoint middle(page.width() / 2, page.height() / 2);
    for (int i = 0; i < 30; ++i) {
        QWheelEvent wheel(middle, page.mapToGlobal(middle), QPoint(), QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&page, &wheel);
        (void)support::deliver_events();
        ASSERT_TRUE(holds_the_view()) << "wheel " << i;
    }
    // A click there puts the caret on the line under the pointer.
    const int top = bar.value();
    const position clicked = view->text_view()->position_at(middle);
    EXPECT_EQ(clicked.line, std::size_t(layout().block_at(top + middle.y())));
    QTest::mouseClick(&page, Qt::LeftButton, Qt::NoModifier, middle);
    (void)support::deliver_events();
    EXPECT_EQ(text().selection.caret(), clicked);
    EXPECT_TRUE(holds_the_view());
    // Ctrl+End, Ctrl+Home and pages from there.
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(text().selection.caret(), text().model.end_position());
    EXPECT_TRUE(holds_the_view());
    EXPECT_TRUE(caret_shown());
    press(Qt::Key_PageUp);
    EXPECT_TRUE(holds_the_view());
    EXPECT_TRUE(caret_shown());
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(text().selection.caret(), position{});
    EXPECT_TRUE(holds_the_view());
    EXPECT_TRUE(caret_shown());
}

TEST_F(text_document_view_window_test, a_line_without_cluster_boundaries_is_given_to_the_editor_a_window_at_a_time)
{
    // A line of 400 000 code units among short lines in which no cluster
    // starts after its first letter (the widget would lay it out in one
    // pass, in seconds): a scroll-bar jump into it, a click there and every
    // step after give the editor no block much larger than a window's
    // usual size, and the view shows text.
    struct boundless_case {
        const char* name;
        wchar_t follower;
    };
    const boundless_case cases[] = {
        {"marks on a letter", 0x0301},
        {"lone halves of surrogate pairs", 0xDC01},
        {"joiners after a letter", 0x200D},
    };
    constexpr std::size_t line = 300;
    constexpr int most = 1 << 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(numbered_lines(L"row ", int(line)) + L"a" + std::wstring(399999, c.follower) + L"\n"
             + numbered_lines(L"after ", 300));
        int largest = 0;
        const boost::signals2::scoped_connection laid_out = layout().block_laid_out.connect(
            [&](const QTextBlock& block) { largest = std::max(largest, block.length()); });
        const auto shown = [&](const char* step) -> ::testing::AssertionResult {
            if (largest > most)
                return ::testing::AssertionFailure() << step << ": a block of " << largest << " laid out";
            if (auto mirrored = shows_text(); !mirrored)
                return mirrored << " (" << step << ")";
            if (dark_pixels() == 0)
                return ::testing::AssertionFailure() << step << ": the view shows nothing";
            return ::testing::AssertionSuccess();
        };
        const qreal middle = (layout().line_top(line) + layout().line_top(line + 1)) / 2;
        edit().verticalScrollBar()->setValue(int(middle - edit().viewport()->height() / 2));
        (void)support::deliver_events();
        EXPECT_TRUE(shown("the jump"));
        QWidget& page = *edit().viewport();
        QTest::mouseClick(&page, Qt::LeftButton, Qt::NoModifier, QPoint(page.width() / 2, page.height() / 2));
        (void)support::deliver_events();
        EXPECT_EQ(text().selection.caret().line, line);
        EXPECT_TRUE(shown("the click"));
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"Right", [&] { press(Qt::Key_Right); }},
            {"Left", [&] { press(Qt::Key_Left); }},
            {"Down", [&] { press(Qt::Key_Down); }},
            {"Up", [&] { press(Qt::Key_Up); }},
            {"End", [&] { press(Qt::Key_End); }},
            {"Home", [&] { press(Qt::Key_Home); }},
            {"Page Down", [&] { press(Qt::Key_PageDown); }},
            {"Page Up", [&] { press(Qt::Key_PageUp); }},
            {"a letter",
             [&] {
                 QTest::keyClicks(&edit(), "x");
                 (void)support::deliver_events();
             }},
            {"Backspace", [&] { press(Qt::Key_Backspace); }},
            {"Ctrl+End", [&] { press(Qt::Key_End, Qt::ControlModifier); }},
        };
        for (const auto& [name, step] : steps) {
            step();
            EXPECT_TRUE(shown(name));
        }
        EXPECT_EQ(text().model.line_length(line), 400000u);
    }
}

TEST_F(text_document_view_window_test, a_jump_into_a_long_line_of_emoji_lays_its_part_out_once_a_move_and_shows_it)
{
    // An emoji font draws a family of four people and three joiners, a flag
    // or a hand with its skin tone as one picture: taken a character at a
    // time, such a line would be estimated up to four times as tall as it
    // is, and a row of it holds far more code units than a row of letters.
    // A scroll-bar jump into it, in two moves as a drag makes them, lays out
    // the part the editor holds once a move (each layout of such a part is
    // costly, each glyph an image), not again for every move of the window
    // that the view, corrected, would ask for in turn; and that part fills
    // the view. Without an emoji font the characters are drawn one by one.
    struct emoji_line {
        const char* name;
        const char16_t* unit;
    };
    const emoji_line lines[] = {
        {"families", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 "},
        {"flags in a list", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7,"},
        {"hands with skin tones", u"\U0001F44B\U0001F3FD\U0001F44D\U0001F3FF"},
        {"words", u"emoji words "},
    };
    constexpr std::size_t line = 300;
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name);
        std::wstring long_line;
        const std::wstring unit = utf::to_wstring(QStringView(l.unit));
        while (long_line.size() < 300000)
            long_line += unit;
        open(numbered_lines(L"row ", int(line)) + long_line + L"\n" + numbered_lines(L"after ", 300));
        int laid_out = 0;
        const boost::signals2::scoped_connection counted = layout().block_laid_out.connect(
            [&](const QTextBlock& block) { laid_out += block.length() > 1000 ? 1 : 0; });
        QScrollBar& bar = *edit().verticalScrollBar();
        for (const double part : {0.3, 0.5, 0.8}) {
            bar.setValue(0);
            (void)support::deliver_events();
            laid_out = 0;
            const qreal top = layout().line_top(line);
            const qreal height = layout().line_top(line + 1) - top;
            bar.setValue(int(top + height * part / 2));
            bar.setValue(int(top + height * part));
            (void)support::deliver_events();
            EXPECT_TRUE(holds_the_view()) << part;
            EXPECT_LE(laid_out, 2) << part;
            EXPECT_GT(dark_pixels(), 0) << part;
        }
    }
}

TEST_F(text_document_view_window_test, rows_of_a_long_line_of_emoji_stay_where_they_are_as_the_window_moves)
{
    // The widget's layout shapes a block in runs cut every 4 096 characters,
    // and an emoji font draws a family cut there as its people. Were those
    // cuts counted from where the window starts in the line, a move of the
    // window would break other families and move the rows after them: the
    // rows of the part held before and after a move are the same, also
    // after an edit in the part.
    constexpr std::size_t line = 300;
    std::wstring long_line;
    while (long_line.size() < 300000)
        long_line += L"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67\x200D\xD83D\xDC66 ";
    // The columns of the line where its rows start, as the editor holds
    // them now, and the columns it holds.
    struct rows_held {
        std::size_t from = 0;
        std::size_t to = 0;
        std::vector<std::size_t> starts;
    };
    const auto rows = [&] {
        rows_held held;
        const QTextDocument& document = *edit().document();
        const QTextBlock block = document.findBlockByNumber(int(line - view->text_view()->first_line()));
        layout().blockBoundingRect(block);
        held.from = view->text_view()->first_line() == line ? tmvc::qt::native::first_column_of(document) : 0;
        held.to = held.from + std::size_t(block.length() - 1);
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            held.starts.push_back(held.from + std::size_t(block.layout()->lineAt(i).textStart()));
        return held;
    };
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "after an edit" : "as opened");
        open(numbered_lines(L"row ", int(line)) + long_line + L"\n" + numbered_lines(L"after ", 300));
        QScrollBar& bar = *edit().verticalScrollBar();
        const qreal top = layout().line_top(line);
        bar.setValue(int(top + (layout().line_top(line + 1) - top) * 0.3));
        (void)support::deliver_events();
        if (edited) {
            text().controller.insert_at({line, rows().from + 100}, u"xyz");
            (void)support::deliver_events();
        }
        const rows_held before = rows();
        // Down a view at a time until the window has moved on in the line.
        rows_held after = before;
        for (int step = 0; step < 20 && after.from == before.from; ++step) {
            bar.setValue(bar.value() + edit().viewport()->height());
            (void)support::deliver_events();
            after = rows();
        }
        ASSERT_NE(after.from, before.from);
        ASSERT_LT(after.from, before.to);
        const auto in_both = [&](const rows_held& held) {
            std::vector<std::size_t> kept;
            for (const std::size_t start : held.starts)
                if (start >= after.from && start < before.to)
                    kept.push_back(start);
            return kept;
        };
        EXPECT_GT(in_both(before).size(), 10u);
        EXPECT_EQ(in_both(after), in_both(before));
    }
}

TEST_F(text_document_view_window_test, no_emoji_sequence_of_a_long_line_is_cut_by_the_layout_s_shaping_parts)
{
    // The widget's layout shapes a block's text in parts that it cuts every
    // 4 096 code units, counted from the start of each run of one character
    // format, whatever stands there: a family cut there is drawn as its
    // people, a flag as two letters. Every run of the long line's block, as
    // opened, after a jump into it, and after text typed or pasted into it,
    // starts where a cluster does and is at most that long: lines held
    // whole (shorter than the window's part) and lines held in part alike.
    constexpr std::size_t line = 300;
    constexpr int longest = 4096;
    struct emoji_case {
        const char* name;
        const wchar_t* unit;
        std::size_t length;
    };
    const emoji_case cases[] = {
        {"10 000 units of families", L"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67\x200D\xD83D\xDC66 ", 10000},
        {"54 000 units of families and hands",
         L"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67\x200D\xD83D\xDC66\xD83D\xDC4B\xD83C\xDFFD", 54000},
        {"300 000 units of flags", L"\xD83C\xDDE9\xD83C\xDDEA\xD83C\xDDEB\xD83C\xDDF7", 300000},
        {"300 000 units of families", L"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67\x200D\xD83D\xDC66 ", 300000},
    };
    // The runs of the long line's block that break a cluster or are longer
    // than the layout shapes at once; the block starts where a cluster does.
    const auto broken_runs = [&]() -> ::testing::AssertionResult {
        const QTextDocument& document = *edit().document();
        const QTextBlock block = document.findBlockByNumber(int(line - view->text_view()->first_line()));
        const QString held = block.text();
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, held);
        int runs = 0;
        for (const QTextLayout::FormatRange& run : block.textFormats()) {
            ++runs;
            clusters.setPosition(run.start);
            if (!clusters.isAtBoundary())
                return ::testing::AssertionFailure() << "a run starts inside a cluster at " << run.start;
            if (run.length > longest)
                return ::testing::AssertionFailure()
                    << "a run of " << run.length << " units at " << run.start << " of " << held.size();
        }
        return ::testing::AssertionSuccess() << runs << " runs";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring long_line;
        while (long_line.size() < c.length)
            long_line += c.unit;
        open(numbered_lines(L"row ", int(line)) + long_line + L"\n" + numbered_lines(L"after ", 300));
        const qreal top = layout().line_top(line);
        edit().verticalScrollBar()->setValue(int(top + (layout().line_top(line + 1) - top) * 0.6));
        (void)support::deliver_events();
        ASSERT_TRUE(shows_text());
        EXPECT_TRUE(broken_runs()) << "after the jump";
        // Typed and pasted into the middle of a run, which grows past the
        // length the layout shapes at once.
        const std::size_t from =
            view->text_view()->first_line() == line ? tmvc::qt::native::first_column_of(*edit().document()) : 0;
        QTextBoundaryFinder starts(QTextBoundaryFinder::Grapheme, utf::to_qstring(long_line));
        starts.setPosition(qsizetype(from + 2000));
        const auto at = std::size_t(starts.isAtBoundary() ? starts.position() : starts.toNextBoundary());
        put_caret({line, at});
        QTest::keyClicks(&edit(), "xyz");
        (void)support::deliver_events();
        EXPECT_TRUE(broken_runs()) << "after typing";
        text().controller.insert_at({line, at}, u16(std::wstring(200, L'w') + long_line.substr(0, 3000)));
        (void)support::deliver_events();
        ASSERT_TRUE(shows_text());
        EXPECT_TRUE(broken_runs()) << "after a paste";
    }
}

TEST_F(text_document_view_window_test, a_caret_out_of_the_window_is_not_drawn_and_the_first_key_brings_it_back)
{
    open();
    put_caret({20, 3});
    QScrollBar& bar = *edit().verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
    ASSERT_TRUE(holds_the_view());
    EXPECT_GT(view->text_view()->first_line(), 20u);
    EXPECT_EQ(edit().cursorWidth(), 0);
    EXPECT_EQ(text().selection.caret(), (position{20, 3}));

    press(Qt::Key_Right);
    EXPECT_EQ(text().selection.caret(), (position{20, 4}));
    EXPECT_TRUE(holds_the_view());
    EXPECT_TRUE(caret_shown());
    EXPECT_GT(edit().cursorWidth(), 0);
    QTest::keyClicks(&edit(), "typed");
    (void)support::deliver_events();
    EXPECT_EQ(text().get_text({{20, 0}, {20, 11}}), L"row typed20");
    EXPECT_TRUE(holds_the_view());
}

TEST_F(text_document_view_window_test, a_selection_of_the_whole_text_is_shown_and_copied_wherever_the_view_is)
{
    open();
    press(Qt::Key_A, Qt::ControlModifier);
    QScrollBar& bar = *edit().verticalScrollBar();
    bar.setValue(bar.maximum() / 3);
    ASSERT_TRUE(holds_the_view());
    // The editor's selection covers all it holds.
    const QTextCursor cursor = edit().textCursor();
    EXPECT_EQ(cursor.selectionStart(), 0);
    EXPECT_EQ(cursor.selectionEnd(), edit().document()->characterCount() - 1);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(utf::to_wstring(QApplication::clipboard()->text()), text().get_text());
    // The view stayed where it was scrolled.
    EXPECT_EQ(bar.value(), bar.maximum() / 3);

    // Shift+Up from the end: the selection shrinks by a line, the view goes
    // to the caret.
    press(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(text().selection.anchor(), position{});
    EXPECT_EQ(text().selection.caret().line, text().model.line_count() - 2);
    EXPECT_TRUE(holds_the_view());
    EXPECT_TRUE(caret_shown());
    press(Qt::Key_Delete);
    EXPECT_EQ(text().model.line_count(), 2u);
    EXPECT_TRUE(holds_the_view());
}

// Short lines around a line of megabytes (a minified script, a blob), with
// places to break (words) or none.
constexpr std::size_t long_line_at = 300;
constexpr std::size_t long_line_length = 600000;

std::wstring long_line_of(bool words)
{
    std::wstring line(long_line_length, L'q');
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i % 7 == 0)
            line[i] = wchar_t(L'A' + i % 26);
        else if (words && i % 9 == 0)
            line[i] = L' ';
    }
    return line;
}

std::wstring text_with_a_long_line(bool words)
{
    return numbered_lines(L"row ", int(long_line_at)) + long_line_of(words) + L"\n" + numbered_lines(L"after ", 1500);
}

// A line of megabytes (a minified script, a blob), with short lines around it:
// every step into it, through it and in it lays out the rows near the view,
// never the whole line, and the editor holds and shows the text there.
struct long_line_case {
    const char* name;
    // Whether the long line has places to break (words) or none (a blob).
    bool words;
};

class long_line_steps : public text_document_view_window_test, public ::testing::WithParamInterface<long_line_case> {
protected:
    static constexpr std::size_t long_line = long_line_at;
    static constexpr std::size_t long_length = long_line_length;

    void SetUp() override
    {
        text_document_view_window_test::SetUp();
        open(text_with_a_long_line(GetParam().words));
    }

    // The text at the caret as the editor holds it, where the model has it.
    ::testing::AssertionResult caret_held_and_shown()
    {
        if (!tmvc::qt::native::holds_position(*edit().document(), text().selection.caret()))
            return ::testing::AssertionFailure() << "the editor does not hold the caret";
        if (!caret_shown())
            return ::testing::AssertionFailure() << "the caret is not in view";
        return ::testing::AssertionSuccess();
    }

    // A place in view and its place on screen, to follow across a scroll.
    position place_in_view() { return tmvc::qt::native::caret_of(edit().cursorForPosition(QPoint(200, 150))); }
    int shown_at(const position& p)
    {
        return edit().cursorRect(tmvc::qt::native::cursor_for_range(&edit(), p, p)).top();
    }
};

TEST_P(long_line_steps, lay_out_only_the_rows_near_the_view)
{
    int whole_layouts = 0;
    const boost::signals2::scoped_connection counting = layout().block_laid_out.connect(
        [&](const QTextBlock& block) { whole_layouts += std::size_t(block.length()) > long_length / 2 ? 1 : 0; });
    const auto check = [&](const char* step, bool caret) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(holds_the_view());
        if (caret) {
            EXPECT_TRUE(caret_held_and_shown());
        }
        EXPECT_GT(dark_pixels(), 0);
        EXPECT_EQ(whole_layouts, 0);
    };
    // At the end of the line, then into it from below and from above.
    put_caret({long_line, long_length});
    check("at its end", true);
    put_caret({long_line + 2, 0});
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(text().selection.caret().line, long_line);
    check("up into it", true);
    // Edits in it, each shown in the model's text.
    QTest::keyClicks(&edit(), "xyz");
    (void)support::deliver_events();
    check("letters", true);
    press(Qt::Key_Return);
    EXPECT_EQ(text().selection.caret().line, long_line + 1);
    check("Enter", true);
    press(Qt::Key_Backspace);
    EXPECT_EQ(text().selection.caret().line, long_line);
    check("Backspace", true);
    press(Qt::Key_Z, Qt::ControlModifier);
    check("Undo", true);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    check("Redo", true);
    // Pages up through it: the caret goes up a page at a time and stays in
    // the line.
    for (int page = 0; page < 4; ++page) {
        const std::size_t before = text().selection.caret().column;
        press(Qt::Key_PageUp);
        EXPECT_EQ(text().selection.caret().line, long_line);
        EXPECT_LT(text().selection.caret().column, before);
        check("Page Up", true);
    }
    // Scrolled a little at a time, the text in view moves with the view:
    // the window moving through the line keeps its rows where they are.
    QScrollBar& bar = *edit().verticalScrollBar();
    for (int step = 0; step < 60; ++step) {
        const position followed = place_in_view();
        const int at = shown_at(followed);
        const int by = step < 30 ? -40 : 40;
        bar.setValue(bar.value() + by);
        (void)support::deliver_events();
        // Within a pixel: places are rounded to whole pixels on screen.
        ASSERT_NEAR(shown_at(followed), at - by, 1) << "step " << step;
    }
    check("scrolled", false);
    // The middle of the line from the scroll bar, a click there, a letter.
    bar.setValue(int(layout().block_top(int(long_line)) + layout().block_height(int(long_line)) / 2));
    (void)support::deliver_events();
    check("the scroll bar at its middle", false);
    QTest::mouseClick(edit().viewport(), Qt::LeftButton, {}, QPoint(300, 200));
    (void)support::deliver_events();
    EXPECT_EQ(text().selection.caret().line, long_line);
    QTest::keyClicks(&edit(), "k");
    (void)support::deliver_events();
    check("a click and a letter in its middle", true);
    // Text pasted into it, piece after piece, small enough each to go into
    // the editor's document: what it holds stays near the view.
    for (int paste = 0; paste < 6; ++paste) {
        text().controller.insert_at(text().selection.caret(), std::u16string(60000, u'p'));
        (void)support::deliver_events();
    }
    check("pasted into", true);
    EXPECT_LT(edit().document()->characterCount(), 200000);
    press(Qt::Key_PageDown);
    check("Page Down", true);
    press(Qt::Key_End, Qt::ControlModifier);
    check("Ctrl+End", true);
    press(Qt::Key_Home, Qt::ControlModifier);
    check("Ctrl+Home", true);
}

TEST_P(long_line_steps, a_triple_click_in_it_selects_the_whole_line_held_in_part_or_not)
{
    // The clicks count as one triple click however slowly they come.
    QStyleHints& hints = *QGuiApplication::styleHints();
    const int interval = hints.mouseDoubleClickInterval();
    hints.setMouseDoubleClickInterval(60000);
    const std::shared_ptr<void> restore(nullptr, [&](void*) { hints.setMouseDoubleClickInterval(interval); });
    QWidget& page = *edit().viewport();
    const QPoint middle(page.width() / 2, page.height() / 2);
    const QPoint lower(page.width() / 3, page.height() * 3 / 4);
    const auto triple_click = [&](QPoint at, std::optional<QPoint> dragged) {
        QTest::mouseDClick(&page, Qt::LeftButton, {}, at);
        QTest::mousePress(&page, Qt::LeftButton, {}, at);
        if (dragged)
            QTest::mouseMove(&page, *dragged);
        QTest::mouseRelease(&page, Qt::LeftButton, {}, dragged.value_or(at));
        (void)support::deliver_events();
    };
    // From a short line before the long one, a drag down into it selects
    // both whole.
    QScrollBar& bar = *edit().verticalScrollBar();
    bar.setValue(int(layout().block_top(int(long_line - 2))));
    (void)support::deliver_events();
    const QPoint short_line(middle.x(), 5);
    ASSERT_EQ(view->text_view()->position_at(short_line).line, long_line - 2);
    ASSERT_EQ(view->text_view()->position_at(lower).line, long_line);
    triple_click(short_line, lower);
    EXPECT_EQ(text().selection.anchor(), (position{long_line - 2, 0}));
    EXPECT_EQ(text().selection.caret(), (position{long_line + 1, 0}));
    EXPECT_TRUE(holds_the_view());

    // In the middle of the line, which the editor holds in part.
    bar.setValue(int(layout().block_top(int(long_line)) + layout().block_height(int(long_line)) / 2));
    (void)support::deliver_events();
    ASSERT_GT(tmvc::qt::native::first_column_of(*edit().document()), 0u);
    triple_click(middle, std::nullopt);
    EXPECT_EQ(text().selection.anchor(), (position{long_line, 0}));
    EXPECT_EQ(text().selection.caret(), (position{long_line + 1, 0}));
    EXPECT_TRUE(holds_the_view());
    // A drag over other rows of it keeps the whole line.
    triple_click(middle, lower);
    EXPECT_EQ(text().selection.anchor(), (position{long_line, 0}));
    EXPECT_EQ(text().selection.caret(), (position{long_line + 1, 0}));
    EXPECT_TRUE(holds_the_view());
    // Copied whole with its break, then replaced by what is typed.
    QApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    // Compared whole, not printed: the line is long.
    EXPECT_TRUE(utf::to_wstring(QApplication::clipboard()->text()) == long_line_of(GetParam().words) + L"\n");
    const std::size_t lines = text().model.line_count();
    QTest::keyClicks(&edit(), "x");
    (void)support::deliver_events();
    EXPECT_EQ(text().model.line_count(), lines - 1);
    EXPECT_TRUE(text().get_text({{long_line, 0}, {long_line + 1, 0}}) == L"xafter 0 of the text\n");
    EXPECT_TRUE(holds_the_view());
}

const long_line_case long_line_cases[] = {{"words", true}, {"blob", false}};

INSTANTIATE_TEST_SUITE_P(window, long_line_steps, ::testing::ValuesIn(long_line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every caret key from a caret at the edge of what the editor holds, or
// outside it, goes where it goes anywhere else: a row up or down, the row's
// start or end, a character, a word or a page, measured in the text the
// editor holds once the key is done.
class caret_keys_anywhere : public text_document_view_window_test {
protected:
    // A short line far below the long one, and a column inside its number.
    static constexpr position short_caret{long_line_at + 801, 7};
    // A column in the long line's middle, a little after the start (before
    // the end) of the piece that holds it: the editor's first (last) row
    // held of a long line is a piece's first (last) row.
    static position long_caret(bool first)
    {
        const QString line = utf::to_qstring(long_line_of(true));
        const std::size_t piece = quobit::ui::line_pieces::piece_start(line, 300000);
        return {long_line_at, first ? piece + 3 : quobit::ui::line_pieces::next_piece(line, piece) - 3};
    }

    void SetUp() override
    {
        text_document_view_window_test::SetUp();
        open(text_with_a_long_line(true));
    }

    enum class place { first_row_held, last_row_held, above_the_view, below_the_view };

    qreal row_top(const position& p) { return layout().column_top(p.line, p.column); }
    int row_top_shown(int document_position)
    {
        QTextCursor cursor(edit().document());
        cursor.setPosition(document_position);
        return edit().cursorRect(cursor).top();
    }
    int x_of(const position& p)
    {
        return edit().cursorRect(tmvc::qt::native::cursor_for_range(&edit(), p, p)).center().x()
            + edit().horizontalScrollBar()->value();
    }

    // Whether the caret's row is the first (last) row the editor holds.
    bool at_edge(const position& caret, bool first)
    {
        const QTextDocument& document = *edit().document();
        if (!tmvc::qt::native::holds_position(document, caret))
            return false;
        const int shown = row_top_shown(tmvc::qt::native::document_position(document, caret));
        return shown == row_top_shown(first ? 0 : document.characterCount() - 1);
    }

    // The view jumps to `value` from far away, as the scroll bar dragged
    // there does: the editor holds the text around the view there.
    void jump(int value)
    {
        QScrollBar& bar = *edit().verticalScrollBar();
        bar.setValue(value < bar.maximum() / 2 ? bar.maximum() : 0);
        bar.setValue(value);
        (void)support::deliver_events();
    }

    // The caret at `caret`, the view scrolled away from it so that the
    // caret stands at `where`.
    ::testing::AssertionResult arrange(const position& caret, place where)
    {
        put_caret(caret);
        view->text_view()->remembered_x_valid = false;
        const int top = int(row_top(caret));
        const int row = int(layout().row_height());
        const int height = edit().viewport()->height();
        // What the editor holds beyond the view at either end.
        using mirror = tmvc::qt::native::text_view_mirror<quobit::text::text_document::model_type,
                                                          quobit::text::text_document::selection_model_type>;
        const qreal beyond = 1.5 * std::max<qreal>(mirror::least_margin, height);
        switch (where) {
        case place::above_the_view:
            jump(top + qRound(4 * beyond));
            break;
        case place::below_the_view:
            jump(top - qRound(4 * beyond) - height);
            break;
        case place::first_row_held:
        case place::last_row_held: {
            // From far away, the view goes where the editor's first (last)
            // row is the caret's, as the layout places the caret while the
            // editor holds none of its line: a little above (under) it,
            // further on each try.
            const bool first = where == place::first_row_held;
            QScrollBar& bar = *edit().verticalScrollBar();
            for (int step = 0; step < 12 && !at_edge(caret, first); ++step) {
                bar.setValue(top < bar.maximum() / 2 ? bar.maximum() : 0);
                (void)support::deliver_events();
                const qreal y = row_top(caret) + (first ? -step : step + 1) * row / 4.0;
                bar.setValue(first ? qCeil(y + beyond) : qFloor(y - height - beyond));
                (void)support::deliver_events();
            }
            // A long line held in part ends where a piece starts, around
            // the view's middle wherever the view's edge is: the view
            // swept a few rows at a time on either side of there, until the
            // part held ends at the caret's piece.
            const qreal start = first ? row_top(caret) + beyond : row_top(caret) - height - beyond;
            for (int step = 0; step < 120 && !at_edge(caret, first); ++step) {
                const int rows = 3 * (step / 2 + 1) * (step % 2 == 0 ? 1 : -1);
                bar.setValue(top < bar.maximum() / 2 ? bar.maximum() : 0);
                (void)support::drain_events();
                bar.setValue(qRound(start + rows * row));
                (void)support::drain_events();
            }
            if (!at_edge(caret, first))
                return ::testing::AssertionFailure()
                    << "the caret is not on the editor's " << (first ? "first" : "last") << " row";
            break;
        }
        }
        if (caret_shown())
            return ::testing::AssertionFailure() << "the caret is in view";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(caret_keys_anywhere, go_where_they_go_in_the_middle_of_the_view)
{
    enum class move { row_up, row_down, row_start, row_end, by_model, page_up, page_down };
    struct key_case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        move expected;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers control = Qt::ControlModifier;
    const key_case keys[] = {
        {"Up", Qt::Key_Up, none, move::row_up},
        {"Down", Qt::Key_Down, none, move::row_down},
        {"Shift+Up", Qt::Key_Up, shift, move::row_up},
        {"Shift+Down", Qt::Key_Down, shift, move::row_down},
        {"Home", Qt::Key_Home, none, move::row_start},
        {"End", Qt::Key_End, none, move::row_end},
        {"Shift+Home", Qt::Key_Home, shift, move::row_start},
        {"Shift+End", Qt::Key_End, shift, move::row_end},
        {"Left", Qt::Key_Left, none, move::by_model},
        {"Right", Qt::Key_Right, none, move::by_model},
        {"Ctrl+Left", Qt::Key_Left, control, move::by_model},
        {"Ctrl+Right", Qt::Key_Right, control, move::by_model},
        {"Ctrl+Shift+Left", Qt::Key_Left, control | shift, move::by_model},
        {"Alt+Down (the line's end)", Qt::Key_Down, Qt::AltModifier, move::by_model},
        {"Page Up", Qt::Key_PageUp, none, move::page_up},
        {"Shift+Page Down", Qt::Key_PageDown, shift, move::page_down},
    };
    struct place_case {
        const char* name;
        position caret;
        place where;
    };
    const place_case places[] = {
        {"the first line held, out of view", short_caret, place::first_row_held},
        {"the last line held, out of view", short_caret, place::last_row_held},
        {"the first row held of a long line", long_caret(true), place::first_row_held},
        {"the last row held of a long line", long_caret(false), place::last_row_held},
        {"out of the editor above the view", short_caret, place::above_the_view},
        {"out of the editor below the view", short_caret, place::below_the_view},
    };
    const qreal row = layout().row_height();
    for (const auto& p : places) {
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(p.name) + ", " + k.name);
            const position from = p.caret;
            const bool extend = k.modifiers.testFlag(Qt::ShiftModifier);
            // What the model's own moves give, wherever the view is.
            std::optional<position> by_model;
            if (k.expected == move::by_model) {
                put_caret(from);
                QTest::keyClick(&edit(), k.key, k.modifiers);
                by_model = text().selection.caret();
            }
            ASSERT_TRUE(arrange(from, p.where));
            press(k.key, k.modifiers);
            const position to = text().selection.caret();
            EXPECT_EQ(text().selection.anchor(), extend ? from : to);
            EXPECT_TRUE(holds_the_view());
            EXPECT_TRUE(caret_shown());
            // Measured in what the editor holds now, which holds both.
            const qreal from_top = row_top(from);
            const qreal to_top = row_top(to);
            QTextCursor row_of_from = tmvc::qt::native::cursor_for_range(&edit(), from, from);
            switch (k.expected) {
            case move::row_up:
            case move::row_down:
                EXPECT_NEAR(to_top - from_top, k.expected == move::row_up ? -row : row, row / 2);
                EXPECT_NEAR(x_of(to), x_of(from), QFontMetrics(edit().font()).maxWidth());
                break;
            case move::row_start:
                row_of_from.movePosition(QTextCursor::StartOfLine);
                EXPECT_EQ(to, tmvc::qt::native::caret_of(row_of_from));
                EXPECT_NEAR(to_top, from_top, row / 2);
                break;
            case move::row_end:
                row_of_from.movePosition(QTextCursor::EndOfLine);
                EXPECT_EQ(to, tmvc::qt::native::caret_of(row_of_from));
                EXPECT_NEAR(to_top, from_top, row / 2);
                EXPECT_LT(from, to);
                break;
            case move::by_model:
                EXPECT_EQ(to, *by_model);
                break;
            case move::page_up:
            case move::page_down: {
                const qreal page = edit().viewport()->height() - row;
                EXPECT_NEAR(to_top - from_top, k.expected == move::page_up ? -page : page, row);
                break;
            }
            }
        }
    }
}

TEST_F(text_document_view_window_test, shift_click_after_a_scroll_bar_jump_selects_from_the_anchor)
{
    open();
    // A click on a line in view, then the scroll bar dragged far down: the
    // caret is left out of what the editor holds.
    QWidget& page = *edit().viewport();
    const QPoint middle(page.width() / 2, page.height() / 2);
    const QPoint lower(page.width() / 3, page.height() * 3 / 4);
    QTest::mouseClick(&page, Qt::LeftButton, Qt::NoModifier, middle);
    (void)support::deliver_events();
    const position anchor = text().selection.caret();
    QScrollBar& bar = *edit().verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
    (void)support::deliver_events();
    ASSERT_FALSE(tmvc::qt::native::holds_position(*edit().document(), anchor));

    // Shift+click there, then Shift+drag further down.
    const position clicked = view->text_view()->position_at(middle);
    QTest::mouseClick(&page, Qt::LeftButton, Qt::ShiftModifier, middle);
    (void)support::deliver_events();
    EXPECT_EQ(text().selection.anchor(), anchor);
    EXPECT_EQ(text().selection.caret(), clicked);
    EXPECT_TRUE(holds_the_view());
    const position dragged = view->text_view()->position_at(lower);
    QTest::mousePress(&page, Qt::LeftButton, Qt::ShiftModifier, middle);
    QTest::mouseMove(&page, lower);
    QTest::mouseRelease(&page, Qt::LeftButton, Qt::ShiftModifier, lower);
    (void)support::deliver_events();
    EXPECT_EQ(text().selection.anchor(), anchor);
    EXPECT_EQ(text().selection.caret(), dragged);
    EXPECT_TRUE(holds_the_view());

    // Copied exactly, and replaced by what is typed.
    QApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    const std::wstring selected = text().get_text({anchor, dragged});
    EXPECT_GT(selected.size(), 100000u);
    // Compared whole, not printed: the range is long.
    EXPECT_TRUE(utf::to_wstring(QApplication::clipboard()->text()) == selected);
    const std::size_t lines = text().model.line_count();
    QTest::keyClicks(&edit(), "over");
    (void)support::deliver_events();
    EXPECT_EQ(text().model.line_count(), lines - (dragged.line - anchor.line));
    EXPECT_EQ(text().get_text({{anchor.line, 0}, {anchor.line, anchor.column + 4}}),
              text().get_text({{anchor.line, 0}, anchor}) + L"over");
    EXPECT_TRUE(holds_the_view());
}

TEST_F(text_document_view_window_test, assistive_technology_reads_and_edits_the_whole_text)
{
    open();
    put_caret({15000, 4});
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit());
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* reader = accessible->textInterface();
    ASSERT_NE(reader, nullptr);
    const std::wstring whole = text().get_text();
    EXPECT_EQ(reader->characterCount(), int(whole.size()));
    const int line_start = int(whole.find(L"row 15000 "));
    EXPECT_EQ(reader->cursorPosition(), line_start + 4);
    EXPECT_EQ(reader->text(line_start, line_start + 9), "row 15000");
    int start = 0;
    int end = 0;
    EXPECT_EQ(reader->textAtOffset(line_start + 2, QAccessible::LineBoundary, &start, &end), "row 15000 of the text\n");
    EXPECT_EQ(start, line_start);
    EXPECT_EQ(reader->textAtOffset(line_start + 5, QAccessible::WordBoundary, &start, &end), "15000");
    EXPECT_EQ(reader->textBeforeOffset(line_start + 2, QAccessible::LineBoundary, &start, &end),
              "row 14999 of the text\n");

    // The caret and the selection set from there are the model's, anywhere.
    // Line 0 and its break are 18 units.
    reader->setCursorPosition(19);
    EXPECT_EQ(text().selection.caret(), (position{1, 1}));
    reader->setSelection(0, line_start, line_start + 3);
    EXPECT_EQ(text().get_selection(), (tmvc::range{{15000, 0}, {15000, 3}}));
    reader->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(line_start, line_start + 3));

    // Edits go through the controller, one Undo step each, and the offsets
    // follow them.
    QAccessibleEditableTextInterface* writer = accessible->editableTextInterface();
    ASSERT_NE(writer, nullptr);
    writer->insertText(0, "new\n");
    EXPECT_EQ(text().get_text({{0, 0}, {1, 0}}), L"new\n");
    EXPECT_EQ(reader->characterCount(), int(whole.size()) + 4);
    EXPECT_EQ(reader->text(line_start + 4, line_start + 13), "row 15000");
    text().controller.undo();
    EXPECT_EQ(reader->characterCount(), int(whole.size()));
    EXPECT_TRUE(holds_the_view());
}

} // namespace
} // namespace quobit::ui::test
