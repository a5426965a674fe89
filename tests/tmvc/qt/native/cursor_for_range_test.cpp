// Model positions in the widget: by code units, so that a column behind an
// emoji or a combining mark lands where the model has it.

#include "tmvc/qt/native/cursor_for_range.h"

#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmvc::qt::native {
namespace {

TEST(cursor_for_range, places_both_ends_by_code_units)
{
    QTextEdit edit;
    // Line 0: 'a', an emoji (two units), 'b'. Line 1: 'e' with a combining
    // acute accent, 'x'. Line 2: a flag (two emoji, four units) and 'z'.
    edit.setPlainText(utf::to_qstring(utf::from_utf16(u"a\U0001F600b\ne\u0301x\n\U0001F1E9\U0001F1EAz")));

    struct range_case {
        const char* name;
        position from;
        position to;
        std::u16string selected;
        position anchor;
        position caret;
    };
    const std::vector<range_case> cases = {
        {"the emoji alone", {0, 1}, {0, 3}, u"\U0001F600", {0, 1}, {0, 3}},
        {"the letter after the emoji", {0, 3}, {0, 4}, u"b", {0, 3}, {0, 4}},
        {"the combining mark alone", {1, 1}, {1, 2}, u"\u0301", {1, 1}, {1, 2}},
        {"the letter after the combining mark", {1, 2}, {1, 3}, u"x", {1, 2}, {1, 3}},
        {"the letter after a flag", {2, 4}, {2, 5}, u"z", {2, 4}, {2, 5}},
        {"across a line break", {0, 3}, {1, 1}, u"b\u2029e", {0, 3}, {1, 1}},
        {"backwards: anchor after position", {0, 4}, {0, 3}, u"b", {0, 4}, {0, 3}},
        {"a column past the line's end is its end", {0, 3}, {0, 99}, u"b", {0, 3}, {0, 4}},
        {"a line past the last is the end of the text", {2, 4}, {7, 0}, u"z", {2, 4}, {2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QTextCursor cursor = cursor_for_range(&edit, c.from, c.to);
        EXPECT_EQ(cursor.selectedText(), utf::to_qstring(utf::from_utf16(c.selected)));
        EXPECT_EQ(anchor_of(cursor), c.anchor);
        EXPECT_EQ(caret_of(cursor), c.caret);
    }

    const QTextCursor caret = cursor_for_range(&edit, {1, 2}, {1, 2});
    EXPECT_FALSE(caret.hasSelection());
    EXPECT_EQ(caret_of(caret), (position{1, 2}));
}

} // namespace
} // namespace tmvc::qt::native
