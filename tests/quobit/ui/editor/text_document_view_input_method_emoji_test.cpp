// An input method composes in a long line of emoji as in a short line: each
// pre-edit shows at the caret, and the commit puts what was composed there,
// wherever the caret stands in the line and wherever the view is.

#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/utf16.h"

#include "quobit/ui/editor/input_method_view_fixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QList>
#include <QScrollBar>
#include <QString>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quobit::ui::test {
namespace {

using tmvc::position;

struct emoji_line_case {
    const char* name;
    // Repeated to the line's length.
    const char16_t* unit;
};

const emoji_line_case emoji_lines[] = {
    {"families", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
};

class input_method_in_emoji : public input_method_test, public ::testing::WithParamInterface<emoji_line_case> {
protected:
    static constexpr std::size_t emoji_length = 300000;

    // Short lines, the long line of emoji, short lines.
    void open_emoji_line()
    {
        std::u16string line;
        while (line.size() < emoji_length)
            line += GetParam().unit;
        emoji_text = utf::from_utf16(line);
        open(short_lines(0, long_line) + emoji_text + L"\n" + short_lines(long_line + 1, 300));
    }

    // A pre-edit as an input method sends it: underlined, the cursor at its
    // end; then what it asks of the editor to place its window.
    void compose(const QString& preedit)
    {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        input_method(preedit, {}, 0, 0,
                     {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, int(preedit.size()), underlined),
                      QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
        asked();
    }

    void asked()
    {
        for (const Qt::InputMethodQuery query :
             {Qt::ImCursorRectangle, Qt::ImSurroundingText, Qt::ImCursorPosition, Qt::ImAnchorPosition}) {
            QInputMethodQueryEvent event(query);
            QApplication::sendEvent(&edit(), &event);
        }
    }

    std::wstring emoji_text;
};

TEST_P(input_method_in_emoji, a_composition_ends_with_what_was_composed_at_the_caret)
{
    open_emoji_line();
    // The line's middle, with the view away from it (the event takes it
    // there), and the line's end, in view. Each layout of a part of such a
    // line is costly: a few places only.
    const std::size_t unit = std::char_traits<char16_t>::length(GetParam().unit);
    const std::size_t length = text().model.line_length(long_line);
    const std::pair<std::size_t, bool> places[] = {{unit * (length / unit / 2), true}, {length, false}};
    const QString you_good = QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd");
    for (const auto& [column, view_away] : places) {
        SCOPED_TRACE(testing::Message() << "column " << column << (view_away ? ", view away" : ""));
        const std::wstring line_before = text().get_text({{long_line, 0}, {long_line, length}});
        put_caret({long_line, column}, {long_line, column});
        edit().ensureCursorVisible();
        (void)support::deliver_events();
        if (view_away) {
            edit().verticalScrollBar()->setValue(0);
            (void)support::deliver_events();
        }
        for (const char* typed : {"ni", "nihao"}) {
            compose(QString::fromLatin1(typed));
            EXPECT_TRUE(shows_preedit_only_at_caret(QString::fromLatin1(typed))) << typed;
        }
        input_method({}, you_good);
        asked();
        EXPECT_TRUE(shows_preedit_only_at_caret({}));
        EXPECT_EQ(text().model.line_length(long_line), length + 2);
        std::wstring expected = line_before;
        expected.insert(column, L"\x4F60\x597D");
        EXPECT_TRUE(text().get_text({{long_line, 0}, {long_line, length + 2}}) == expected);
        EXPECT_EQ(text().selection.caret(), (position{long_line, column + 2}));
        EXPECT_TRUE(shows_text());
        // Back as it was for the next place.
        text().controller.undo();
        (void)support::deliver_events();
        ASSERT_EQ(text().model.line_length(long_line), length);
    }
}

INSTANTIATE_TEST_SUITE_P(emoji, input_method_in_emoji, ::testing::ValuesIn(emoji_lines), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

} // namespace
} // namespace quobit::ui::test
