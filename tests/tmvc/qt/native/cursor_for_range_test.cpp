// Model positions in the widget: by code units, so that a column behind an
// emoji or a combining mark lands where the model has it.

#include "tmvc/qt/native/cursor_for_range.h"

#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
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

// The widget may offer a place between the halves of a surrogate pair (its
// text layout shapes long runs in parts, cut wherever they fall): a place
// taken from it stands behind the pair, so that typing there never splits a
// character.
TEST(cursor_for_range, a_place_between_the_halves_of_a_pair_is_moved_behind_it)
{
    QTextEdit edit;
    edit.setPlainText(utf::to_qstring(utf::from_utf16(u"a\U0001F600b\n\U0001F1E9\U0001F1EA")));
    const int second = edit.document()->findBlockByNumber(1).position();
    struct place_case {
        const char* name;
        int place;
        int whole;
    };
    const std::vector<place_case> cases = {
        {"the text's start", 0, 0},
        {"before the pair", 1, 1},
        {"between its halves", 2, 3},
        {"behind it", 3, 3},
        {"a line's start after a line break", second, second},
        {"between the flag's two characters", second + 2, second + 2},
        {"between the halves of its second one", second + 3, second + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whole_code_point(*edit.document(), c.place), c.whole);
    }
}

// A document layout that lays nothing out and counts how often it is asked
// where a block stands: QTextCursor asks it to lay a block out.
class counting_layout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return 0; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {100, 100}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override
    {
        ++asked;
        return {};
    }
    mutable int asked = 0;

protected:
    void documentChanged(int, int, int) override {}
};

TEST(change_range, neither_placing_the_cursor_nor_the_change_asks_the_layout_for_a_block)
{
    // A change far from the view must lay out none of the lines at its ends.
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("zero\none\ntwo\nthree\nfour"));
    auto* layout = new counting_layout(edit.document());
    edit.document()->setDocumentLayout(layout);
    layout->asked = 0;

    change_range(&edit, {1, 1}, {1, 1}, [](QTextCursor& cursor) { cursor.insertText(QStringLiteral("X\nY")); });
    change_range(&edit, {3, 0}, {4, 2}, [](QTextCursor& cursor) { cursor.removeSelectedText(); });
    change_range(&edit, {0, 0}, {0, 2}, [](QTextCursor& cursor) { cursor.insertText(QStringLiteral("ZE")); });
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ZEro\noX\nYne\nree\nfour"));
    EXPECT_EQ(layout->asked, 0);
    // Placed as cursor_for_range places it, the cursor asks for both ends.
    (void)cursor_for_range(&edit, {1, 0}, {3, 1});
    EXPECT_GT(layout->asked, 0);
}

} // namespace
} // namespace tmvc::qt::native
