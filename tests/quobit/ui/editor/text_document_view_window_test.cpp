// The editor's document holds the lines of a large text near the view: every
// change of the text (far from the view, near it, across the ends of what the
// document holds, too large to go into it) shows the model's lines at once;
// what the document holds follows the view as it scrolls; the caret and the
// selection reach out of it; clicks, keys and copying work over the whole
// text.

#include "quobit/ui/editor/page_text_layout.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include "quobit/ui/editor/text_document_view_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <string>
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
    void open(const std::wstring& content = numbered_lines(L"row ", line_count))
    {
        text().set_text(content);
        make_view();
        view->show();
        view->resize(1040, 500);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        (void)support::drain_events();
    }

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
        (void)support::drain_events();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&edit(), key, modifiers);
        (void)support::drain_events();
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
    (void)support::drain_events();
    EXPECT_TRUE(holds_the_view());
    EXPECT_GT(dark_pixels(), 0);
    if (GetParam().caret_in_view) {
        EXPECT_TRUE(caret_shown());
    }
    // Undone and redone, and typed into after.
    text().controller.undo();
    (void)support::drain_events();
    EXPECT_TRUE(holds_the_view());
    text().controller.redo();
    (void)support::drain_events();
    EXPECT_TRUE(holds_the_view());
    QTest::keyClicks(&edit(), "ok");
    (void)support::drain_events();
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
        (void)support::drain_events();
        ASSERT_TRUE(holds_the_view()) << "wheel " << i;
    }
    // A click there puts the caret on the line under the pointer.
    const int top = bar.value();
    const position clicked = view->text_view()->position_at(middle);
    EXPECT_EQ(clicked.line, std::size_t(layout().block_at(top + middle.y())));
    QTest::mouseClick(&page, Qt::LeftButton, Qt::NoModifier, middle);
    (void)support::drain_events();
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
    (void)support::drain_events();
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
    static constexpr std::size_t long_line = 300;
    static constexpr std::size_t long_length = 600000;

    void SetUp() override
    {
        text_document_view_window_test::SetUp();
        std::wstring line(long_length, L'q');
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i % 7 == 0)
                line[i] = wchar_t(L'A' + i % 26);
            else if (GetParam().words && i % 9 == 0)
                line[i] = L' ';
        }
        open(numbered_lines(L"row ", int(long_line)) + line + L"\n" + numbered_lines(L"after ", 1500));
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
    (void)support::drain_events();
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
        (void)support::drain_events();
        // Within a pixel: places are rounded to whole pixels on screen.
        ASSERT_NEAR(shown_at(followed), at - by, 1) << "step " << step;
    }
    check("scrolled", false);
    // The middle of the line from the scroll bar, a click there, a letter.
    bar.setValue(int(layout().block_top(int(long_line)) + layout().block_height(int(long_line)) / 2));
    (void)support::drain_events();
    check("the scroll bar at its middle", false);
    QTest::mouseClick(edit().viewport(), Qt::LeftButton, {}, QPoint(300, 200));
    (void)support::drain_events();
    EXPECT_EQ(text().selection.caret().line, long_line);
    QTest::keyClicks(&edit(), "k");
    (void)support::drain_events();
    check("a click and a letter in its middle", true);
    // Text pasted into it, piece after piece, small enough each to go into
    // the editor's document: what it holds stays near the view.
    for (int paste = 0; paste < 6; ++paste) {
        text().controller.insert_at(text().selection.caret(), std::u16string(60000, u'p'));
        (void)support::drain_events();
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

const long_line_case long_line_cases[] = {{"words", true}, {"blob", false}};

INSTANTIATE_TEST_SUITE_P(window, long_line_steps, ::testing::ValuesIn(long_line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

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
