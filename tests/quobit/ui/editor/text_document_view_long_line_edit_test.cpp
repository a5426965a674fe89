// A large edit of a long line that the view is inside, made away from the
// view (an agent's insert, a paste at a caret the view was scrolled away
// from), leaves the text at the view's top where it is: the line, estimated
// anew for its new length, must not take the view to another part of it, or
// to the top of the text.

#include "quobit/ui/editor/page_text_layout.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/utf16.h"

#include "quobit/ui/editor/text_document_view_fixture.h"
#include "support/drain_events.h"

#include <QRect>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quobit::ui::test {
namespace {

using tmvc::position;

std::wstring numbered_lines(const wchar_t* prefix, int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_wstring(i) + L" of the text\n";
    return text;
}

// `unit` repeated to at least `length` code units.
std::u16string repeated(const char16_t* unit, std::size_t length)
{
    std::u16string text;
    while (text.size() < length)
        text += unit;
    return text;
}

// Where an insert of `length` units at `at` puts the text that stood at `p`.
position after_insert(const position& p, const position& at, std::size_t length)
{
    return p.line == at.line && p.column >= at.column ? position{p.line, p.column + length} : p;
}

constexpr const char16_t* families = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 ";
constexpr const char16_t* words = u"words of one line ";

struct long_line_edit {
    const char* name;
    // The long line's text, repeated.
    const char16_t* line;
    // What is put in, repeated to `length` code units.
    const char16_t* put;
    std::size_t length;
    // Put in at the caret (a paste there), else by the agent away from it.
    bool at_caret;
    // Put in before the text in view, else after it.
    bool before_view;
};

class long_line_edits : public text_document_view_test, public ::testing::WithParamInterface<long_line_edit> {
protected:
    static constexpr std::size_t line = 300;
    static constexpr std::size_t long_length = 300000;

    page_text_layout& layout() { return *dynamic_cast<page_text_layout*>(edit().document()->documentLayout()); }

    // The text at the start of the view's first row, and that row's top in
    // the viewport.
    struct view_top {
        position at;
        int row_top = 0;
    };

    view_top shown_at_top()
    {
        // Inside the page, a little below the viewport's top: the row that
        // reaches there.
        const QTextCursor cursor = edit().cursorForPosition(QPoint(qRound(layout().margins().left()) + 1, 2));
        return {tmvc::qt::native::caret_of(cursor), edit().cursorRect(cursor).top()};
    }
};

TEST_P(long_line_edits, keep_the_text_at_the_view_s_top_where_it_is)
{
    const long_line_edit& c = GetParam();
    const std::u16string long_line = repeated(c.line, long_length);
    show_text(numbered_lines(L"row ", int(line)) + utf::from_utf16(long_line) + L"\n" + numbered_lines(L"after ", 300));
    const std::size_t length = text().model.line_length(line);
    // Put in far from the middle of the line, where the view is; a caret
    // not at the insert stands far from both.
    const position at{line, c.before_view ? 1200 : length - 1200};
    const position caret = c.at_caret ? at : position{line, c.before_view ? length - 3000 : 3000};
    text().controller.select(caret, caret);
    (void)support::deliver_events();
    QScrollBar& bar = *edit().verticalScrollBar();
    const qreal top = layout().line_top(line);
    bar.setValue(int(top + (layout().line_top(line + 1) - top) / 2));
    (void)support::deliver_events();
    const view_top before = shown_at_top();
    ASSERT_EQ(before.at.line, line);
    ASSERT_GT(before.at.column, 20000u);
    ASSERT_LT(before.at.column + 20000, length);
    const std::u16string put = repeated(c.put, c.length);
    // The part held of the line is laid out for the edit once: the window
    // is made where the view will be, not moved there after.
    int laid_out = 0;
    const boost::signals2::scoped_connection counted =
        layout().block_laid_out.connect([&](const QTextBlock& block) { laid_out += block.length() > 1000 ? 1 : 0; });
    if (c.at_caret)
        text().controller.replace_selection(put);
    else
        text().model.insert(at, put);
    (void)support::deliver_events();
    // The text that was at the view's top is there still: in the row at
    // the top, or in the row next to it where the rows after the edit wrap
    // in other places (the pieces of a long line, each of which starts a
    // row, are counted from the line's start).
    const position expected = after_insert(before.at, at, put.size());
    ASSERT_TRUE(tmvc::qt::native::holds_position(*edit().document(), expected));
    const QRect now = edit().cursorRect(tmvc::qt::native::cursor_for_range(&edit(), expected, expected));
    EXPECT_LE(std::abs(now.top() - before.row_top), now.height())
        << "the text at the view's top went from " << before.row_top << " to " << now.top();
    EXPECT_EQ(shown_at_top().at.line, line);
    EXPECT_TRUE(shows_text());
    EXPECT_LE(laid_out, 1);
    // The caret stays where the edit left it, out of view.
    EXPECT_EQ(text().selection.caret(), after_insert(caret, at, put.size()));
}

TEST_F(text_document_view_test, a_jump_into_a_long_line_not_measured_yet_shows_the_part_it_jumped_to)
{
    // A line put in far from the view is guessed from its length (as wide
    // as letters) and measured on a later turn; a jump into it before that
    // measures it at once, which makes a line of emoji families far
    // shorter. The view inside it stays at its share of the line, where
    // the part of it the editor holds is placed, rather than keeping the
    // line's bottom where it was (above the line, or far from that part).
    constexpr std::size_t line = 500;
    show_text(numbered_lines(L"row ", 1000));
    auto& layout = *dynamic_cast<page_text_layout*>(edit().document()->documentLayout());
    for (const char16_t* unit : {families, words}) {
        SCOPED_TRACE(QString::fromUtf16(unit).toStdString());
        const std::u16string long_line = repeated(unit, 300000) + u"\n";
        text().model.insert({line, 0}, long_line);
        ASSERT_TRUE(layout.measuring());
        const qreal top = layout.line_top(line);
        QScrollBar& bar = *edit().verticalScrollBar();
        bar.setValue(int(top + (layout.line_top(line + 1) - top) * 0.4));
        (void)support::deliver_events();
        const QTextCursor shown = edit().cursorForPosition(QPoint(qRound(layout.margins().left()) + 1, 2));
        const position at = tmvc::qt::native::caret_of(shown);
        ASSERT_EQ(at.line, line);
        const double shown_share = double(at.column) / double(text().model.line_length(line));
        EXPECT_NEAR(shown_share, 0.4, 0.05);
        text().model.erase({{line, 0}, {line + 1, 0}});
        bar.setValue(0);
        (void)support::deliver_events();
    }
}

const long_line_edit long_line_edit_cases[] = {
    {"words_70000_by_the_agent_before", words, words, 70000, false, true},
    {"words_70000_by_the_agent_after", words, words, 70000, false, false},
    {"words_500000_pasted_before", words, words, 500000, true, true},
    {"words_500000_pasted_after", words, words, 500000, true, false},
    {"words_of_emoji_70000_pasted_before", words, families, 70000, true, true},
    {"emoji_70000_by_the_agent_before", families, families, 70000, false, true},
    {"emoji_70000_by_the_agent_after", families, families, 70000, false, false},
    {"emoji_70000_pasted_before", families, families, 70000, true, true},
    {"emoji_500000_by_the_agent_before", families, families, 500000, false, true},
    {"emoji_500000_pasted_before", families, families, 500000, true, true},
    {"emoji_500000_pasted_after", families, families, 500000, true, false},
    {"emoji_of_words_500000_by_the_agent_before", families, words, 500000, false, true},
};

INSTANTIATE_TEST_SUITE_P(long_line, long_line_edits, ::testing::ValuesIn(long_line_edit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quobit::ui::test
