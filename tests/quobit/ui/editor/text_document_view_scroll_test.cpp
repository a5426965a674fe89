// Moving through texts whose lines are laid out only as they come into view:
// Page Up and Page Down, the wheel, and the popups over text far from the
// view, on the kinds of text whose estimated heights differ most from the
// laid-out ones.

#include "quobit/text/text_action.h"
#include "quobit/text/text_modification.h"
#include "quobit/ui/editor/page_text_layout.h"
#include "tmvc/qt/native/cursor_for_range.h"

#include "quobit/ui/editor/caret_rows_fixture.h"
#include "quobit/ui/editor/long_text_view_fixture.h"
#include "quobit/ui/editor/text_document_view_fixture.h"
#include "support/build_tree_paths.h"
#include "support/drain_events.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

using tmvc::position;

// A text of `lines` lines of one kind: short lines, lines of words that wrap,
// a table of tab-separated fields, lines of capitals, mixed CJK (with emoji
// and tabs, every 50th line long), words a little wider than half a row
// (each on a row of its own, a row more than their width) and Chinese prose.
struct text_kind {
    const char* name;
    std::wstring (*line)(int number);
    int lines;
};

std::wstring numbered(int number)
{
    std::wstring digits = std::to_wstring(number);
    return std::wstring(7 - std::min<std::size_t>(7, digits.size()), L'0') + digits;
}

std::wstring repeated_to(const std::wstring& part, std::size_t length)
{
    std::wstring out;
    while (out.size() < length)
        out += part;
    out.resize(length);
    return out;
}

const std::vector<text_kind>& text_kinds()
{
    static const std::vector<text_kind> kinds = {
        {"short lines", [](int n) { return numbered(n) + L": na\x00EFve"; }, 3000},
        {"wrapping lines",
         [](int n) {
             return numbered(n) + L": "
                 + repeated_to(L"lorem ipsum dolor sit amet, consectetur na\x00EFve adipiscing elit; sed do eiusmod "
                               L"tempor incididunt ut labore et dolore magna aliqua; ",
                               161);
         },
         1500},
        {"a table of tab-separated fields",
         [](int n) {
             std::wstring line = numbered(n);
             for (int field = 1; field < 20; ++field)
                 line += L"\t" + std::to_wstring((n * 31 + field * 7) % 100000);
             return line;
         },
         2000},
        {"capitals",
         [](int n) {
             return repeated_to(numbered(n)
                                    + L" LOREM IPSUM DOLOR SIT AMET CONSECTETUR ADIPISCING ELIT SED DO "
                                      L"EIUSMOD TEMPOR INCIDIDUNT UT LABORE ET DOLORE MAGNA ALIQUA ",
                                464);
         },
         600},
        {"mixed CJK",
         [](int n) {
             const std::wstring cjk = L"\x6587\x5b57\x306e\x5e45\x306f\x5e73\x5747\x306e\x4e8c\x500d\x3001\x4e2d"
                                      L"\x6587\x548c\x65e5\x672c\x8a9e \xD83D\xDE00 \x00e9t\x00e9\t\xd55c\xad6d\xc5b4 "
                                      L"\x6f22\x5b57\x304b\x306a\x30ab\x30ca\x3002";
             return n % 50 == 49 ? repeated_to(numbered(n) + cjk, 10000) : numbered(n) + L" " + cjk;
         },
         1500},
        {"words wider than half a row",
         [](int n) { return numbered(n) + repeated_to(L" " + std::wstring(55, L'x'), 3 * 56); }, 1500},
        {"Chinese prose",
         [](int n) {
             const std::wstring sentence = L"\x6211\x4eec\x5728\x8fd9\x91cc\x5199\x4e0b\x4e00\x6bb5\x6ca1\x6709"
                                           L"\x7a7a\x683c\x7684\x4e2d\x6587\x6587\x5b57\xff0c\x884c\x5c3e\x53ea"
                                           L"\x80fd\x5728\x5b57\x4e0e\x5b57\x4e4b\x95f4\x6298\x65ad\x3002";
             return numbered(n) + L"\x3000" + repeated_to(sentence, std::size_t(40 + (n * 37) % 160));
         },
         1500},
    };
    return kinds;
}

std::wstring text_of(const text_kind& kind)
{
    std::wstring text;
    for (int n = 0; n < kind.lines; ++n)
        text += kind.line(n) + L"\n";
    return text;
}

class text_document_view_scroll_test : public text_document_view_test,
                                       public ::testing::WithParamInterface<std::size_t> {
protected:
    const text_kind& kind() const { return text_kinds()[GetParam()]; }

    void open(const text_kind& kind) { show_text(text_of(kind)); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&edit(), key, modifiers);
        (void)support::deliver_events();
    }

    void put_caret(const position& p)
    {
        text().controller.select(p, p);
        (void)support::deliver_events();
    }

    // Page Down (`down`) or Page Up once: the view moves a page (the
    // viewport's height less the caret's row, give or take less than a row)
    // and the caret keeps its place on screen, as near as its row shows
    // whole (a row drawn in a CJK fallback font is taller than one in the
    // font's own letters); or, at an end of the text,
    // the caret goes to that end and the view moves a page at most. Either
    // way the rows shown before at the side the page goes to are still
    // shown: no text is passed over.
    ::testing::AssertionResult pages(bool down)
    {
        QTextEdit& edit = this->edit();
        const int height = edit.viewport()->height();
        const QRect caret = edit.cursorRect();
        const int row = caret.height();
        const int page = height - row;
        const QTextCursor old_caret = edit.textCursor();
        QTextCursor edge = edit.cursorForPosition(QPoint(edit.viewport()->width() / 2, down ? height - row / 2 : 2));
        edge.clearSelection();
        QTest::keyClick(&edit, down ? Qt::Key_PageDown : Qt::Key_PageUp);
        (void)support::deliver_events();

        const int old_caret_now = edit.cursorRect(old_caret).top();
        const int moved = down ? caret.top() - old_caret_now : old_caret_now - caret.top();
        const position now = text().selection.caret();
        const bool at_an_end = now == (down ? text().model.end_position() : position{});
        if (!edit.viewport()->rect().contains(edit.cursorRect()))
            return ::testing::AssertionFailure() << "the caret is out of view";
        const int edge_now = edit.cursorRect(edge).top();
        if (edge_now + row <= 0 || edge_now >= height)
            return ::testing::AssertionFailure()
                << "the row at the view's " << (down ? "bottom" : "top") << " went out of view, to y " << edge_now
                << " (moved " << moved << " px)";
        if (at_an_end) {
            if (moved > page + row)
                return ::testing::AssertionFailure() << "the view moved " << moved << " px to the end";
            return ::testing::AssertionSuccess();
        }
        if (std::abs(moved - page) >= row)
            return ::testing::AssertionFailure()
                << "the view moved " << moved << " px for a page of " << page << " px (rows of " << row << " px)";
        const QRect caret_now = edit.cursorRect();
        if (caret_now.top() != std::clamp(caret.top(), 0, height - caret_now.height()))
            return ::testing::AssertionFailure()
                << "the caret went from y " << caret.top() << " to y " << caret_now.top() << " on screen (rows of "
                << caret.height() << " and " << caret_now.height() << " px)";
        return ::testing::AssertionSuccess();
    }

    // The top of the text at `p` in the viewport.
    int shown_at(const position& p)
    {
        return edit().cursorRect(tmvc::qt::native::cursor_for_range(&edit(), p, p)).top();
    }

    // Where a popup over text starting at `begin` belongs: its bottom 5 px
    // above the top of the first character, left-aligned with it; over the
    // start of its line while the editor holds only lines far from it.
    QPoint place_of(const position& begin, const QWidget& popup)
    {
        if (!tmvc::qt::native::holds_line(*edit().document(), begin.line)) {
            const auto& layout = *dynamic_cast<page_text_layout*>(edit().document()->documentLayout());
            const qreal top = layout.block_top(int(begin.line)) - edit().verticalScrollBar()->value();
            return {int(layout.margins().left()), qFloor(top) - popup.sizeHint().height() - 5};
        }
        const QRect rect = edit().cursorRect(tmvc::qt::native::cursor_for_range(&edit(), begin, begin));
        return {rect.left(), rect.top() - popup.sizeHint().height() - 5};
    }
};

TEST_P(text_document_view_scroll_test, page_keys_move_a_page_over_lines_not_laid_out_and_skip_no_text)
{
    enum class start { top, bottom_row, end, pages_before_the_end };
    struct walk {
        const char* name;
        start from;
        int downs;
        int ups;
    };
    const std::vector<walk> walks = {
        {"from the top", start::top, 6, 6},
        {"from the bottom row", start::bottom_row, 6, 3},
        {"after Ctrl+End", start::end, 2, 6},
        {"a few pages before the end", start::pages_before_the_end, 6, 3},
    };
    const text_kind& kind = this->kind();
    for (const walk& w : walks) {
        SCOPED_TRACE(w.name);
        view.reset();
        open(kind);
        switch (w.from) {
        case start::top:
            break;
        case start::bottom_row: {
            const int row = edit().cursorRect().height();
            put_caret(view->text_view()->position_at(QPoint(40, edit().viewport()->height() - row / 2)));
            break;
        }
        case start::end:
            press(Qt::Key_End, Qt::ControlModifier);
            break;
        case start::pages_before_the_end:
            press(Qt::Key_End, Qt::ControlModifier);
            put_caret({std::size_t(kind.lines - kind.lines / 40), 3});
            break;
        }
        // Down first from the top, up first from the end.
        const bool down_first = w.from != start::end;
        for (int i = 0; i < (down_first ? w.downs : w.ups); ++i)
            ASSERT_TRUE(pages(down_first)) << (down_first ? "Page Down " : "Page Up ") << i;
        for (int i = 0; i < (down_first ? w.ups : w.downs); ++i)
            ASSERT_TRUE(pages(!down_first)) << (down_first ? "Page Up " : "Page Down ") << i;
    }
}

TEST_P(text_document_view_scroll_test, the_wheel_moves_the_text_by_exactly_what_it_scrolls)
{
    // Up from the end, three rows at a time, into lines laid out as they
    // come into view.
    {
        const text_kind& kind = this->kind();
        open(kind);
        press(Qt::Key_End, Qt::ControlModifier);
        QScrollBar& bar = *edit().verticalScrollBar();
        const int step = QApplication::wheelScrollLines() * bar.singleStep();
        QWidget& page = *edit().viewport();
        for (int i = 0; i < 20; ++i) {
            const position middle = view->text_view()->position_at(QPoint(page.width() / 2, page.height() / 2));
            const int before = shown_at(middle);
            const int scrolled = std::min(step, bar.value());
            const QPoint at(page.width() / 2, page.height() / 2);
            QWheelEvent wheel(at, page.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&page, &wheel);
            (void)support::deliver_events();
            ASSERT_EQ(shown_at(middle), before + scrolled) << "turn " << i;
        }
    }
}

// The popups of a text action and of the chat agent, far under the view and
// far above it: each stays over its text whatever is laid out meanwhile.
TEST_P(text_document_view_scroll_test, popups_far_from_the_view_stay_over_their_text)
{
    {
        const text_kind& kind = this->kind();
        open(kind);
        // A text action answered (Accept / Reject) and one running, far down.
        const auto line = [&](double part) { return std::size_t(kind.lines * part); };
        action_script.reply_text(L"ANSWER");
        text().selection.set_selection({line(0.3), 2}, {line(0.3), 6});
        agent().start_action(L"Upper case");
        settle();
        text().selection.set_selection({line(0.6), 2}, {line(0.6), 6});
        agent().start_action(L"Upper case");
        // The chat agent's change, further down.
        agent().set_doc_access_mode(quobit::text::doc_access_mode::write);
        const std::wstring at = L"{\"line\":" + std::to_wstring(line(0.8)) + L",\"column\":1}";
        agent_script.reply_function_call("c1", L"insert_text", L"{\"position\":" + at + L",\"text\":\"AGENT\"}");
        agent_script.reply_message(L"Done.");
        auto turn = agent().send_message(L"Please edit", [](const auto&) {});
        queue.impl().run_pending();
        (void)support::deliver_events();
        ASSERT_GE(text().popups().size(), 2u);
        const auto on_their_text = [&](const char* step) {
            for (const auto& popup : text().popups()) {
                QWidget* widget = view->popup_widget(popup.get());
                ASSERT_NE(widget, nullptr) << step;
                ASSERT_EQ(widget->pos(), place_of(popup->range.start, *widget))
                    << step << ", the popup at line " << popup->range.start.line;
            }
        };
        on_their_text("placed");
        for (int i = 0; i < 8; ++i) {
            press(Qt::Key_PageDown);
            on_their_text("Page Down");
        }
        press(Qt::Key_End, Qt::ControlModifier);
        on_their_text("Ctrl+End");
        QWidget& page = *edit().viewport();
        const QPoint middle(page.width() / 2, page.height() / 2);
        for (int i = 0; i < 10; ++i) {
            QWheelEvent wheel(middle, page.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&page, &wheel);
            (void)support::deliver_events();
            on_their_text("the wheel");
        }
        QScrollBar& bar = *edit().verticalScrollBar();
        for (const double part : {0.7, 0.5, 0.2}) {
            bar.setValue(int(bar.maximum() * part));
            (void)support::deliver_events();
            on_their_text("the scroll bar");
            for (int i = 0; i < 3; ++i) {
                press(Qt::Key_PageUp);
                on_their_text("Page Up");
            }
        }
        press(Qt::Key_Home, Qt::ControlModifier);
        on_their_text("Ctrl+Home");
    }
    QDir().mkpath(support::screenshot_dir());
    const QString path =
        support::screenshot_dir() + "/text_document_view_popups_far_down_" + QString::number(GetParam()) + ".png";
    const position first = text().popups().front()->range.start;
    put_caret(first);
    EXPECT_TRUE(view->grab().save(path)) << path.toStdString();
}

TEST_F(caret_rows_test, down_and_back_up_through_a_long_line_held_in_part_land_on_every_row)
{
    open_long_text();
    put_caret({long_line, long_length / 2}, {long_line, long_length / 2});
    // Far enough that the window moves through the line many times, and
    // back past where it started in it: the rows above it are laid out
    // anew from a place found by estimate, where they break is their own,
    // but each stands where the row passed on the way down stood.
    constexpr int rows = 500;
    std::vector<int> tops;
    for (int i = 0; i < rows; ++i) {
        tops.push_back(caret_top());
        ASSERT_TRUE(one_row(true)) << "Down " << i;
    }
    for (int i = rows - 1; i >= 0; --i) {
        ASSERT_TRUE(one_row(false)) << "Up " << rows - 1 - i;
        ASSERT_NEAR(caret_top(), tops[std::size_t(i)], 1) << "Up " << rows - 1 - i;
    }
    EXPECT_EQ(text().selection.caret().line, long_line);
}

TEST_F(caret_rows_test, up_after_return_and_undo_lands_on_the_last_row_above_every_time)
{
    // Emoji with a space now and then, one line, in a view 900 px by 600.
    std::wstring group;
    for (int i = 0; i < 12; ++i)
        group += L"\xD83D\xDE00";
    group += L' ';
    std::wstring line;
    while (line.size() + group.size() <= 86546)
        line += group;
    while (line.size() + 2 < 86546)
        line += L"\xD83D\xDE00";
    line.resize(86546, L' ');
    show_text(line);
    view->resize(900, 600);
    (void)support::deliver_events();
    const position start{0, 61575};
    put_caret(start, start);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        press(Qt::Key_Return);
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        ASSERT_EQ(text().selection.caret().line, 1u);
        press(Qt::Key_Up);
        const position to = text().selection.caret();
        ASSERT_EQ(to.line, 0u);
        const row is = row_of(to);
        EXPECT_EQ(is.number, edit().document()->firstBlock().layout()->lineCount() - 1);
        EXPECT_TRUE(edit().viewport()->rect().intersects(edit().cursorRect()));
        press(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(text().model.line_count(), 1u);
    }
}

// Walks there and back through long lines that the editor holds in part:
// row by row, page by page, and again after an edit and its Undo. Each step
// is one row or one view in its direction, and the walk ends where it began.
struct walk_case {
    const char* name;
    std::wstring (*line)();
};

std::wstring words_line()
{
    return repeated_to(L"lorem ipsum dolor sit amet, consectetur adipiscing elit ", 600000);
}

std::wstring minified_line()
{
    return repeated_to(L"function q(a,b){return a.map(x=>x*b).filter(Boolean)};var k=[1,2,3],z={a:1,b:\"s\"};",
                       2000000);
}

std::wstring base64_line()
{
    std::wstring line;
    const wchar_t* digits = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < 600000; ++i)
        line += digits[(i * 37 + i / 7) % 64];
    return line;
}

const walk_case walk_cases[] = {
    {"words", words_line},
    {"minified_code", minified_line},
    {"base64", base64_line},
};

class long_line_walks : public caret_rows_test, public ::testing::WithParamInterface<walk_case> {
protected:
    void SetUp() override
    {
        caret_rows_test::SetUp();
        line_ = GetParam().line();
        open(short_lines(0, 40) + line_ + L"\n" + short_lines(41, 40));
        start_ = {40, line_.size() / 2};
        put_caret(start_, start_);
    }

    // Down `count` rows and back up, then down `count` pages and back up.
    void walk_there_and_back(int rows, int pages)
    {
        const position from = text().selection.caret();
        for (int i = 0; i < rows; ++i)
            ASSERT_TRUE(one_row(true)) << "Down " << i;
        for (int i = 0; i < rows; ++i)
            ASSERT_TRUE(one_row(false)) << "Up " << i;
        ASSERT_EQ(text().selection.caret(), from);
        for (int i = 0; i < pages; ++i)
            ASSERT_TRUE(one_page(true)) << "Page Down " << i;
        for (int i = 0; i < pages; ++i)
            ASSERT_TRUE(one_page(false)) << "Page Up " << i;
        ASSERT_EQ(text().selection.caret(), from);
    }

    std::wstring line_;
    position start_;
};

TEST_P(long_line_walks, row_by_row_and_page_by_page_come_back_to_where_they_started)
{
    walk_there_and_back(150, 6);
}

TEST_P(long_line_walks, come_back_after_an_edit_and_its_undo_in_the_line)
{
    press(Qt::Key_X);
    press(Qt::Key_Left);
    ASSERT_EQ(text().model.line_length(40), line_.size() + 1);
    walk_there_and_back(80, 4);
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(text().model.line_length(40), line_.size());
    walk_there_and_back(80, 4);
}

INSTANTIATE_TEST_SUITE_P(lines, long_line_walks, ::testing::ValuesIn(walk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys on the lines next to a letter under 300 000 marks, which the editor
// draws as one row and holds a part of at a time: the caret's line is held,
// and the key acts there, wherever the view is.
struct key_beside_case {
    const char* name;
    position caret;
    bool view_at_top;
    Qt::Key key;
    position expected;
};

const key_beside_case keys_beside[] = {
    {"Down_under_it_view_at_top", {42, 3}, true, Qt::Key_Down, {43, 3}},
    {"Up_under_it_view_at_top", {43, 3}, true, Qt::Key_Up, {42, 3}},
    {"End_under_it_view_at_top", {42, 3}, true, Qt::Key_End, {42, 19}},
    {"Home_under_it_view_at_top", {43, 5}, true, Qt::Key_Home, {43, 0}},
    {"typing_under_it_view_at_top", {42, 3}, true, Qt::Key_Z, {42, 4}},
    {"Down_under_it_view_at_the_end", {42, 3}, false, Qt::Key_Down, {43, 3}},
    {"Up_above_it_view_at_the_end", {38, 3}, false, Qt::Key_Up, {37, 3}},
    {"Down_above_it_view_at_the_end", {37, 3}, false, Qt::Key_Down, {38, 3}},
    {"End_above_it_view_at_the_end", {38, 3}, false, Qt::Key_End, {38, 19}},
    {"Home_above_it_view_at_the_end", {37, 5}, false, Qt::Key_Home, {37, 0}},
    {"typing_above_it_view_at_the_end", {38, 3}, false, Qt::Key_Z, {38, 4}},
    {"Down_above_it_view_at_top", {37, 3}, true, Qt::Key_Down, {38, 3}},
};

class keys_beside_one_row : public caret_rows_test, public ::testing::WithParamInterface<key_beside_case> {};

TEST_P(keys_beside_one_row, act_on_the_caret_s_line)
{
    const key_beside_case& c = GetParam();
    open(short_lines(0, 40) + L"a" + std::wstring(300000, L'\x0301') + L"\n" + short_lines(41, 40));
    put_caret(c.caret, c.caret);
    QScrollBar& bar = *edit().verticalScrollBar();
    bar.setValue(c.view_at_top ? 0 : bar.maximum());
    (void)support::drain_events();
    const auto line_text = [&](std::size_t line) {
        const auto& units = text().model.line(line);
        return std::u16string(units.data(), units.size());
    };
    const std::u16string before = line_text(c.caret.line);
    press(c.key);
    EXPECT_EQ(text().selection.caret(), c.expected);
    EXPECT_TRUE(tmvc::qt::native::holds_position(*edit().document(), text().selection.caret()));
    EXPECT_TRUE(shows_text());
    if (c.key == Qt::Key_Z)
        EXPECT_EQ(line_text(c.caret.line), before.substr(0, c.caret.column) + u"z" + before.substr(c.caret.column));
    else
        EXPECT_EQ(line_text(c.caret.line), before);
}

TEST_F(caret_rows_test, lines_beside_a_one_row_line_are_drawn_and_a_click_there_places_the_caret)
{
    // The caret under the line of marks, the view over the lines above it:
    // the editor holds the caret's side, the lines in view are drawn all
    // the same, and a press on one of them puts the caret there.
    open(short_lines(0, 40) + L"a" + std::wstring(300000, L'\x0301') + L"\n" + short_lines(41, 40));
    put_caret({42, 3}, {42, 3});
    QScrollBar& bar = *edit().verticalScrollBar();
    bar.setValue(0);
    (void)support::drain_events();
    auto& page = dynamic_cast<page_text_layout&>(*edit().document()->documentLayout());
    const auto view_y = [&](std::size_t line) { return int(page.line_top(line)) - bar.value(); };
    const QImage shown = edit().viewport()->grab().toImage();
    for (const std::size_t line : {std::size_t(2), std::size_t(10), std::size_t(20)}) {
        int dark = 0;
        for (int y = view_y(line); y < view_y(line + 1) && y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_GT(dark, 0) << "line " << line << " is blank";
    }
    QTest::mouseClick(edit().viewport(), Qt::LeftButton, {}, QPoint(int(page.margins().left()) - 2, view_y(10) + 4));
    (void)support::drain_events();
    EXPECT_EQ(text().selection.caret(), (position{10, 0}));
    EXPECT_TRUE(tmvc::qt::native::holds_position(*edit().document(), text().selection.caret()));
    EXPECT_TRUE(shows_text());
}

INSTANTIATE_TEST_SUITE_P(keys, keys_beside_one_row, ::testing::ValuesIn(keys_beside),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(kinds, text_document_view_scroll_test, ::testing::Range(std::size_t(0), text_kinds().size()),
                         [](const auto& info) {
                             std::string name = text_kinds()[info.param].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace quobit::ui::test
