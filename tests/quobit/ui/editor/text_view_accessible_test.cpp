// Assistive technology hears the text, not the lines that the editor's
// document holds: every edit of the text is told once, at its offset in the
// whole text, every move of the caret likewise, and the editor's document
// following the view tells nothing. Its own edits are the text's, one Undo
// step each, and what it asks to see is shown.

#include "quobit/ui/editor/text_view_accessible.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include "quobit/ui/editor/long_text_view_fixture.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

using tmvc::position;

// One event told about the editor's text: what, where and which text.
struct told {
    QAccessible::Event type;
    int offset;
    QString removed;
    QString inserted;

    bool operator==(const told& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const told& t)
{
    return out << "event " << int(t.type) << " at " << t.offset << ", removed " << t.removed.size()
               << " units, inserted \"" << t.inserted.left(40).toStdString() << '"';
}

QObject* watched = nullptr;
std::vector<told>* recorded = nullptr;

void record(QAccessibleEvent& told_event)
{
    QAccessibleEvent* event = &told_event;
    if (!recorded || event->object() != watched)
        return;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto& e = static_cast<const QAccessibleTextInsertEvent&>(*event);
        recorded->push_back({e.type(), e.changePosition(), {}, e.textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        const auto& e = static_cast<const QAccessibleTextRemoveEvent&>(*event);
        recorded->push_back({e.type(), e.changePosition(), e.textRemoved(), {}});
        break;
    }
    case QAccessible::TextUpdated: {
        const auto& e = static_cast<const QAccessibleTextUpdateEvent&>(*event);
        recorded->push_back({e.type(), e.changePosition(), e.textRemoved(), e.textInserted()});
        break;
    }
    case QAccessible::TextCaretMoved: {
        const auto& e = static_cast<const QAccessibleTextCursorEvent&>(*event);
        recorded->push_back({e.type(), e.cursorPosition(), {}, {}});
        break;
    }
    default:
        break;
    }
}

class accessible_test : public long_text_view_test {
protected:
    void SetUp() override
    {
        long_text_view_test::SetUp();
        text_view_accessible::set_listener(&record);
    }

    void TearDown() override
    {
        recorded = nullptr;
        watched = nullptr;
        text_view_accessible::set_listener(nullptr);
        long_text_view_test::TearDown();
    }

    // The editor's accessible object; what it tells is recorded from now on.
    QAccessibleInterface& listen()
    {
        watched = &edit();
        recorded = &events;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit());
        EXPECT_NE(accessible, nullptr);
        events.clear();
        return *accessible;
    }

    // What was told since the last call.
    std::vector<told> taken()
    {
        std::vector<told> result;
        result.swap(events);
        return result;
    }

    int caret_offset() { return int(offset_in(text().get_text(), text().selection.caret())); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&edit(), key, modifiers);
        (void)support::drain_events();
    }

    std::vector<told> events;
};

TEST_F(accessible_test, the_text_s_edits_and_caret_are_told_in_the_whole_text_and_the_window_s_moves_are_not)
{
    open_long_text();
    put_caret({long_line + 700, 4}, {long_line + 700, 4});
    listen();
    const int at = caret_offset();
    ASSERT_GT(at, 600000);

    // The view goes far up and down: the editor's document holds other
    // lines, nothing of the text changed.
    QScrollBar& bar = *edit().verticalScrollBar();
    for (const double part : {0.0, 0.5, 1.0, 0.3}) {
        bar.setValue(int(bar.maximum() * part));
        (void)support::drain_events();
    }
    EXPECT_EQ(taken(), std::vector<told>{});

    QTest::keyClicks(&edit(), "z");
    (void)support::drain_events();
    EXPECT_EQ(taken(),
              (std::vector<told>{{QAccessible::TextInserted, at, {}, QStringLiteral("z")},
                                 {QAccessible::TextCaretMoved, at + 1, {}, {}}}));
    press(Qt::Key_Backspace);
    EXPECT_EQ(taken(),
              (std::vector<told>{{QAccessible::TextRemoved, at, QStringLiteral("z"), {}},
                                 {QAccessible::TextCaretMoved, at, {}, {}}}));

    // Typed over in place.
    press(Qt::Key_Insert);
    const QString old = utf::to_qstring(text().get_text({text().selection.caret(), {long_line + 700, 5}}));
    QTest::keyClicks(&edit(), "Q");
    (void)support::drain_events();
    press(Qt::Key_Insert);
    EXPECT_EQ(taken(),
              (std::vector<told>{{QAccessible::TextUpdated, at, old, QStringLiteral("Q")},
                                 {QAccessible::TextCaretMoved, at + 1, {}, {}}}));

    // Lines put in far above by another part of the program move the caret
    // in the whole text.
    const int above = int(offset_in(text().get_text(), {10, 0}));
    text().controller.insert_at({10, 0}, std::u16string(u"new\n"));
    (void)support::drain_events();
    EXPECT_EQ(taken(),
              (std::vector<told>{{QAccessible::TextInserted, above, {}, QStringLiteral("new\n")},
                                 {QAccessible::TextCaretMoved, at + 5, {}, {}}}));

    // Everything, too large for the editor's document, and back.
    const QString whole = utf::to_qstring(text().get_text());
    press(Qt::Key_A, Qt::ControlModifier);
    (void)taken();
    press(Qt::Key_Delete);
    EXPECT_EQ(taken(),
              (std::vector<told>{{QAccessible::TextRemoved, 0, whole, {}}, {QAccessible::TextCaretMoved, 0, {}, {}}}));
    press(Qt::Key_Z, Qt::ControlModifier);
    const std::vector<told> undone = taken();
    ASSERT_FALSE(undone.empty());
    EXPECT_EQ(undone.front(), (told{QAccessible::TextInserted, 0, {}, whole}));
}

TEST_F(accessible_test, an_edit_too_long_to_tell_is_told_without_its_text)
{
    // Over what is told with its text (the lines are longer than 16 units).
    open(short_lines(0, text_view_accessible::told_units / 16));
    const std::wstring whole = text().get_text();
    ASSERT_GT(whole.size(), text_view_accessible::told_units);
    put_caret({5, 2}, {5, 2});
    listen();
    const told unsaid{QAccessible::TextUpdated, 0, {}, {}};

    press(Qt::Key_A, Qt::ControlModifier);
    (void)taken();
    press(Qt::Key_Delete);
    EXPECT_EQ(taken(), (std::vector<told>{unsaid, {QAccessible::TextCaretMoved, 0, {}, {}}}));
    press(Qt::Key_Z, Qt::ControlModifier);
    const std::vector<told> undone = taken();
    ASSERT_FALSE(undone.empty());
    EXPECT_EQ(undone.front(), unsaid);
    EXPECT_EQ(text().get_text(), whole);

    // A line's worth is told with its text.
    put_caret({5, 2}, {5, 2});
    (void)taken();
    text().controller.insert_at(text().model.end_position(), std::u16string(u"\nmore"));
    (void)support::drain_events();
    EXPECT_EQ(taken(),
              (std::vector<told>{{QAccessible::TextInserted, int(whole.size()), {}, QStringLiteral("\nmore")}}));
}

TEST_F(accessible_test, its_replacement_is_one_undo_step_and_a_substring_asked_for_is_shown)
{
    open_long_text();
    QAccessibleInterface& accessible = listen();
    QAccessibleEditableTextInterface& writer = *accessible.editableTextInterface();
    QAccessibleTextInterface& reader = *accessible.textInterface();
    const std::wstring original = text().get_text();

    const int word = int(offset_in(original, {long_line + 3, 5}));
    writer.replaceText(word, word + 4, QStringLiteral("LINE"));
    EXPECT_EQ(text().get_text({{long_line + 3, 0}, {long_line + 3, 9}}), L"line LINE");
    text().controller.undo();
    EXPECT_EQ(text().get_text(), original);

    // Far into a line of megabytes, and back to a short line far above.
    for (const position p : {position{long_line, long_length / 2 + 7}, position{40, 3},
                             position{long_line, long_length - 20}, position{long_line, 30}}) {
        SCOPED_TRACE(::testing::Message() << "line " << p.line << ", column " << p.column);
        const int offset = int(offset_in(original, p));
        reader.scrollToSubstring(offset, offset + 5);
        (void)support::drain_events();
        ASSERT_TRUE(tmvc::qt::native::holds_position(*edit().document(), p));
        const QRect shown = edit().cursorRect(tmvc::qt::native::cursor_for_range(&edit(), p, p));
        EXPECT_TRUE(edit().viewport()->rect().contains(shown)) << shown.top() << " in " << edit().viewport()->height();
        EXPECT_EQ(reader.text(offset, offset + 5), utf::to_qstring(original.substr(std::size_t(offset), 5)));
    }
}

// A question about a line of megabytes is answered from the place asked
// about: its character, its word (as the whole line's boundaries have them)
// and its row as the editor draws it, right at the line's edges and inside
// a pair of surrogates.
TEST_F(accessible_test, a_long_line_s_characters_words_and_rows_at_its_edges_and_inside_pairs)
{
    open_long_text();
    QAccessibleTextInterface& reader = *listen().textInterface();
    const std::wstring whole = text().get_text();
    const auto line_start = int(offset_in(whole, {long_line, 0}));
    const auto end = int(long_length);
    // The line repeats two CJK characters, " words ", an emoji and a space:
    // a pair at columns 9 and 10 of every twelve, the last at end - 3 and
    // end - 2.
    enum class asked { at, before, after };
    struct question {
        const char* label;
        int column;
        QAccessible::TextBoundaryType boundary;
        asked how;
        int from; // columns of the long line; -1 is the break before it,
        int to; // end + 1 the one after it
    };
    const question questions[] = {
        {"first character", 0, QAccessible::CharBoundary, asked::at, 0, 1},
        {"first word: an ideograph is one", 0, QAccessible::WordBoundary, asked::at, 0, 1},
        {"a word of letters", 4, QAccessible::WordBoundary, asked::at, 3, 8},
        {"character before the line: the break above", 0, QAccessible::CharBoundary, asked::before, -1, 0},
        {"inside the first pair", 10, QAccessible::CharBoundary, asked::at, 9, 11},
        {"word inside the first pair", 10, QAccessible::WordBoundary, asked::at, 9, 11},
        {"character before the first pair's end", 11, QAccessible::CharBoundary, asked::before, 9, 11},
        {"character after the first pair's start", 9, QAccessible::CharBoundary, asked::after, 11, 12},
        {"inside a pair far in", 300010, QAccessible::CharBoundary, asked::at, 300009, 300011},
        {"word far in", 300005, QAccessible::WordBoundary, asked::at, 300003, 300008},
        {"inside the last pair", end - 2, QAccessible::CharBoundary, asked::at, end - 3, end - 1},
        {"last character", end - 1, QAccessible::CharBoundary, asked::at, end - 1, end},
        {"the line's break", end, QAccessible::CharBoundary, asked::at, end, end + 1},
        {"word at the line's end: its break", end, QAccessible::WordBoundary, asked::at, end, end + 1},
        {"character after the last: the break", end - 1, QAccessible::CharBoundary, asked::after, end, end + 1},
        {"character before the break", end, QAccessible::CharBoundary, asked::before, end - 1, end},
    };
    const auto told_text = [&](int from, int to) {
        return utf::to_qstring(whole.substr(std::size_t(line_start + from), std::size_t(to - from)));
    };
    for (const question& q : questions) {
        SCOPED_TRACE(q.label);
        const int offset = line_start + q.column;
        int from = -2;
        int to = -2;
        const QString answer = q.how == asked::at ? reader.textAtOffset(offset, q.boundary, &from, &to)
            : q.how == asked::before              ? reader.textBeforeOffset(offset, q.boundary, &from, &to)
                                                  : reader.textAfterOffset(offset, q.boundary, &from, &to);
        EXPECT_EQ(from - line_start, q.from);
        EXPECT_EQ(to - line_start, q.to);
        EXPECT_EQ(answer, told_text(q.from, q.to));
    }

    // A line question: the row as drawn around the place, its first place to
    // the first of the next row (or the line's end, with its break).
    for (const int column : {0, 10, 300010, end - 2, end}) {
        SCOPED_TRACE(::testing::Message() << "row at column " << column);
        const position p{long_line, std::size_t(column)};
        reader.scrollToSubstring(line_start + column, line_start + column);
        put_caret(p, p);
        ASSERT_TRUE(tmvc::qt::native::holds_position(*edit().document(), p));
        QTextCursor walk = tmvc::qt::native::cursor_for_range(&edit(), p, p);
        walk.movePosition(QTextCursor::StartOfLine);
        const position row_start = tmvc::qt::native::caret_of(walk);
        int row_end = end + 1;
        while (walk.movePosition(QTextCursor::NextCharacter) && walk.positionInBlock() > 0) {
            QTextCursor row = walk;
            row.movePosition(QTextCursor::StartOfLine);
            if (tmvc::qt::native::caret_of(row) != row_start) {
                row_end = int(tmvc::qt::native::caret_of(walk).column);
                break;
            }
        }
        int from = -2;
        int to = -2;
        const QString row = reader.textAtOffset(line_start + column, QAccessible::LineBoundary, &from, &to);
        EXPECT_EQ(from - line_start, int(row_start.column));
        EXPECT_EQ(to - line_start, row_end);
        EXPECT_EQ(row, told_text(int(row_start.column), row_end));
        EXPECT_LT(row.size(), 1000) << "a row, not the line";
    }
}

} // namespace
} // namespace quobit::ui::test
