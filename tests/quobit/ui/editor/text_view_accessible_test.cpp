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
#include <QApplication>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

// What the reader tells of a unit: its offsets and its text.
struct told_unit {
    int from = -2;
    int to = -2;
    QString text;
};

enum class asked { at, before, after };

told_unit ask(QAccessibleTextInterface& reader, asked how, int offset, QAccessible::TextBoundaryType boundary)
{
    told_unit unit;
    unit.text = how == asked::at ? reader.textAtOffset(offset, boundary, &unit.from, &unit.to)
        : how == asked::before   ? reader.textBeforeOffset(offset, boundary, &unit.from, &unit.to)
                                 : reader.textAfterOffset(offset, boundary, &unit.from, &unit.to);
    return unit;
}

const char* name_of(QAccessible::TextBoundaryType boundary)
{
    switch (boundary) {
    case QAccessible::CharBoundary:
        return "character";
    case QAccessible::WordBoundary:
        return "word";
    case QAccessible::SentenceBoundary:
        return "sentence";
    default:
        return "line";
    }
}

// The unit of `boundary` at `offset`, and the units before and after it,
// are told with the text's own units, each the same from every place in
// it, the unit before ending where it starts and the unit after starting
// where it ends, none cut inside a surrogate pair.
::testing::AssertionResult told_in_order(QAccessibleTextInterface& reader, const std::wstring& whole, int offset,
                                         QAccessible::TextBoundaryType boundary)
{
    const int count = int(whole.size());
    const auto wrong = [&](const told_unit& unit) -> std::optional<std::string> {
        if (unit.from < 0 || unit.to <= unit.from || unit.to > count)
            return "an empty or outside unit";
        if (unit.text != utf::to_qstring(whole.substr(std::size_t(unit.from), std::size_t(unit.to - unit.from))))
            return "text not the text's";
        if (utf::splits_pair(whole, std::size_t(unit.from)) || utf::splits_pair(whole, std::size_t(unit.to)))
            return "cut inside a pair";
        for (const int place : {unit.from, unit.to - 1}) {
            const told_unit again = ask(reader, asked::at, place, boundary);
            if (again.from != unit.from || again.to != unit.to)
                return "told as " + std::to_string(again.from) + " to " + std::to_string(again.to) + " from "
                    + std::to_string(place);
        }
        return std::nullopt;
    };
    const told_unit at = ask(reader, asked::at, offset, boundary);
    const auto failure = [&](const char* which, const told_unit& unit, const std::string& what) {
        return ::testing::AssertionFailure() << which << " the " << name_of(boundary) << " at " << offset << " ("
                                             << unit.from << " to " << unit.to << "): " << what;
    };
    if (at.from > offset || at.to <= offset)
        return failure("at", at, "does not hold the offset");
    if (const auto what = wrong(at))
        return failure("at", at, *what);
    if (at.from > 0) {
        const told_unit before = ask(reader, asked::before, offset, boundary);
        if (before.to != at.from)
            return failure("before", before, "does not end where the unit at starts");
        if (const auto what = wrong(before))
            return failure("before", before, *what);
    }
    if (at.to < count) {
        const told_unit after = ask(reader, asked::after, offset, boundary);
        if (after.from != at.to)
            return failure("after", after, "does not start where the unit at ends");
        if (const auto what = wrong(after))
            return failure("after", after, *what);
    }
    return ::testing::AssertionSuccess();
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
        (void)support::deliver_events();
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
        (void)support::deliver_events();
    }
    EXPECT_EQ(taken(), std::vector<told>{});

    QTest::keyClicks(&edit(), "z");
    (void)support::deliver_events();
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
    (void)support::deliver_events();
    press(Qt::Key_Insert);
    EXPECT_EQ(taken(),
              (std::vector<told>{{QAccessible::TextUpdated, at, old, QStringLiteral("Q")},
                                 {QAccessible::TextCaretMoved, at + 1, {}, {}}}));

    // Lines put in far above by another part of the program move the caret
    // in the whole text.
    const int above = int(offset_in(text().get_text(), {10, 0}));
    text().controller.insert_at({10, 0}, std::u16string(u"new\n"));
    (void)support::deliver_events();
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
    (void)support::deliver_events();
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
        (void)support::deliver_events();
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

// Units of every kind just shorter than, as long as and longer than the
// stretch searched around a place, asked about at their edges, inside them
// and where the stretch around a place would end: told whole up to the
// stretch's length, in pieces that follow each other past it, the unit
// before and after always next to the one at.
TEST_F(accessible_test, units_as_long_as_the_stretch_searched_and_longer_are_told_whole_or_in_pieces_in_order)
{
    constexpr std::size_t reach = text_view_accessible::reach_units;
    const std::wstring pair_letter = L"\xD835\xDC00"; // a letter outside the first plane
    const std::wstring pair_mark = L"\xD834\xDD67"; // a combining mark outside it
    const auto repeat = [](const std::wstring& piece, std::size_t times) {
        std::wstring text;
        for (std::size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    // A sentence of `length` units: words, a full stop and a space.
    const auto sentence = [](std::size_t length) {
        std::wstring text = L"Start";
        while (text.size() < length - 2)
            text += L" word";
        text.resize(length - 2, L'x');
        if (text.back() == L' ')
            text.back() = L'x';
        return text + L". ";
    };
    const std::vector<std::wstring> lines = {
        L"a short line. Of two sentences.",
        L"one " + std::wstring(reach - 1, L'a') + L" " + std::wstring(reach, L'b') + L" "
            + std::wstring(reach + 1, L'c') + L" two",
        L"xy " + std::wstring(3 * reach + 5, L'd') + L" z",
        L"x " + repeat(pair_letter, reach / 2 + 3) + L" y",
        sentence(reach - 1) + sentence(reach) + sentence(reach + 1) + sentence(2 * reach + 7),
        L"a" + std::wstring(reach + 50, L'\x0301') + L"b e" + repeat(pair_mark, reach) + L" f",
        std::wstring(text_view_accessible::screen_units, L'g'),
        std::wstring(text_view_accessible::screen_units + 1, L'h'),
        L"i " + std::wstring(200000, L'q') + L" j",
    };
    std::wstring whole;
    for (const std::wstring& line : lines)
        whole += line + L"\n";
    whole += L"last";
    open(whole);
    QAccessibleTextInterface& reader = *listen().textInterface();
    const std::wstring text_shown = text().get_text();
    ASSERT_EQ(text_shown, whole);

    struct place {
        const char* label;
        std::size_t line;
        std::vector<std::size_t> columns;
    };
    // Columns at the edges of the long units, and where a stretch around a
    // place would end (a unit's edge a stretch away).
    const std::size_t c_word = 4 + (reach - 1) + 1 + reach + 1; // the word of reach + 1 units
    const std::vector<place> places = {
        {"short line", 0, {0, 1, 12, 13, 14, 30, 31}},
        {"words around the reach",
         1,
         {3, 4, 5, reach + 2, reach + 3, reach + 4, reach + 5, 2 * reach + 4, 2 * reach + 5, 2 * reach + 6, c_word - 1,
          c_word, c_word + 1, c_word + reach - 1, c_word + reach, c_word + reach + 1, c_word + reach + 2}},
        {"a word of three reaches",
         2,
         {2, 3, 4, reach - 1, reach, reach + 1, reach + 3, 2 * reach, 3 * reach + 7, 3 * reach + 8, 3 * reach + 9}},
        {"a word of letters in pairs", 3, {1, 2, 3, reach - 1, reach, reach + 1, reach + 7, reach + 8, reach + 9}},
        {"sentences around the reach",
         4,
         {0, reach - 2, reach - 1, reach, 2 * reach - 2, 2 * reach - 1, 2 * reach, 3 * reach, 3 * reach + 1, 4 * reach,
          5 * reach + 6, 5 * reach + 7}},
        {"characters of many marks",
         5,
         {0, 1, reach, reach + 50, reach + 51, reach + 52, reach + 54, 2 * reach, 2 * reach + 1, 3 * reach + 54,
          3 * reach + 55}},
        {"a line as long as a screen", 6, {0, reach, text_view_accessible::screen_units}},
        {"a line longer than a screen", 7, {0, reach - 1, reach, text_view_accessible::screen_units}},
        {"a word of many reaches", 8, {1, 2, 3, 40 * reach - 1, 40 * reach, 40 * reach + 1, 200001, 200002}},
    };
    const QAccessible::TextBoundaryType boundaries[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                        QAccessible::SentenceBoundary, QAccessible::LineBoundary};
    for (const place& p : places) {
        const QString line = utf::to_qstring(lines[p.line]);
        const int line_start = int(offset_in(whole, {p.line, 0}));
        for (const QAccessible::TextBoundaryType boundary : boundaries) {
            // The unit as the whole line has it.
            const QTextBoundaryFinder::BoundaryType type = boundary == QAccessible::CharBoundary
                ? QTextBoundaryFinder::Grapheme
                : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                        : QTextBoundaryFinder::Sentence;
            QTextBoundaryFinder finder(type, line);
            for (const std::size_t column : p.columns) {
                SCOPED_TRACE(::testing::Message() << p.label << ", " << name_of(boundary) << " at column " << column);
                const int offset = line_start + int(column);
                ASSERT_TRUE(told_in_order(reader, whole, offset, boundary));
                const told_unit at = ask(reader, asked::at, offset, boundary);
                if (column >= std::size_t(line.size()))
                    continue; // the break
                int unit_from = int(column);
                int unit_to = int(line.size());
                if (boundary == QAccessible::LineBoundary) {
                    unit_from = 0;
                } else {
                    finder.setPosition(int(column));
                    if (!finder.isAtBoundary())
                        unit_from = int(finder.toPreviousBoundary());
                    finder.setPosition(int(column));
                    unit_to = int(finder.toNextBoundary());
                }
                const bool whole_unit = boundary == QAccessible::LineBoundary
                    ? std::size_t(line.size()) <= text_view_accessible::screen_units
                    : std::size_t(unit_to - unit_from) <= reach;
                if (whole_unit) {
                    EXPECT_EQ(at.from - line_start, unit_from);
                    // A line with its break.
                    EXPECT_EQ(at.to - line_start, unit_to + (boundary == QAccessible::LineBoundary ? 1 : 0));
                } else {
                    EXPECT_GE(at.from - line_start, unit_from);
                    EXPECT_LE(at.to - line_start, unit_to + 1);
                    EXPECT_LE(std::size_t(at.to - at.from), 2 * reach) << "a piece, not the unit";
                }
            }
        }
    }

    // A long unit told from its start piece by piece: the pieces follow each
    // other to its end; a sentence's pieces end between words, a word's
    // between characters.
    struct long_unit {
        const char* label;
        std::size_t line;
        std::size_t from;
        std::size_t to;
        QAccessible::TextBoundaryType boundary;
    };
    const long_unit long_units[] = {
        {"word of reach + 1", 1, c_word, c_word + reach + 1, QAccessible::WordBoundary},
        {"word of three reaches", 2, 3, 3 * reach + 8, QAccessible::WordBoundary},
        {"word of letters in pairs", 3, 2, 2 + reach + 6, QAccessible::WordBoundary},
        {"sentence of reach + 1", 4, 2 * reach - 1, 3 * reach, QAccessible::SentenceBoundary},
        {"sentence of two reaches", 4, 3 * reach, 5 * reach + 7, QAccessible::SentenceBoundary},
        {"character of many marks", 5, 0, reach + 51, QAccessible::CharBoundary},
        {"character of marks in pairs", 5, reach + 53, reach + 54 + 2 * reach, QAccessible::CharBoundary},
        {"word of many reaches", 8, 2, 200002, QAccessible::WordBoundary},
    };
    for (const long_unit& u : long_units) {
        SCOPED_TRACE(u.label);
        const QString line = utf::to_qstring(lines[u.line]);
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, line);
        const int line_start = int(offset_in(whole, {u.line, 0}));
        told_unit piece = ask(reader, asked::at, line_start + int(u.from), u.boundary);
        ASSERT_EQ(piece.from - line_start, int(u.from));
        int pieces = 1;
        while (piece.to - line_start < int(u.to)) {
            const told_unit next = ask(reader, asked::after, piece.from, u.boundary);
            ASSERT_EQ(next.from, piece.to) << "after piece " << pieces;
            ASSERT_GT(next.to, next.from);
            EXPECT_EQ(ask(reader, asked::before, next.from, u.boundary).from, piece.from);
            if (u.boundary == QAccessible::SentenceBoundary) {
                words.setPosition(next.from - line_start);
                EXPECT_TRUE(words.isAtBoundary()) << "a sentence cut inside a word at " << next.from - line_start;
            }
            piece = next;
            ++pieces;
        }
        EXPECT_EQ(piece.to - line_start, int(u.to));
        EXPECT_LE((u.to - u.from) / std::size_t(pieces), 2 * reach) << pieces << " pieces";
        EXPECT_EQ(piece.text,
                  utf::to_qstring(whole.substr(std::size_t(piece.from), std::size_t(piece.to - piece.from))));
    }
}

// A line longer than a screen is told by the rows drawn where the editor
// holds it and by pieces elsewhere: at the window's first and last row
// and on either side of them, the rows and pieces follow each other.
TEST_F(accessible_test, a_long_line_s_rows_and_pieces_follow_each_other_at_the_window_s_edges)
{
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the window's first row" : "the window's last row");
        open_long_text();
        QAccessibleTextInterface& reader = *listen().textInterface();
        const std::wstring whole = text().get_text();
        const auto line_start = int(offset_in(whole, {long_line, 0}));
        const position caret{long_line, long_length / 2};
        put_caret(caret, caret);
        ASSERT_TRUE(tmvc::qt::native::holds_position(*edit().document(), caret));
        const tmvc::range part = held();
        const position edge = first ? part.start : part.end;
        ASSERT_EQ(edge.line, long_line) << "the window cuts the long line";
        for (const int by : {-4097, -4096, -200, -1, 0, 1, 200, 4096}) {
            const int column = int(edge.column) + by;
            SCOPED_TRACE(::testing::Message() << "column " << column);
            const int offset = line_start + column;
            EXPECT_TRUE(told_in_order(reader, whole, offset, QAccessible::LineBoundary));
            const told_unit at = ask(reader, asked::at, offset, QAccessible::LineBoundary);
            // No row or piece reaches over the window's edge.
            const int edge_offset = line_start + int(edge.column);
            EXPECT_FALSE(at.from < edge_offset && at.to > edge_offset) << at.from << " to " << at.to;
        }
    }
}

// A row told with a pre-edit shown in it holds the units of the text drawn
// in it, not the pre-edit's: the rows still follow each other.
TEST_F(accessible_test, a_row_with_a_pre_edit_is_told_without_the_pre_edit_s_units)
{
    open_long_text();
    QAccessibleTextInterface& reader = *listen().textInterface();
    const std::wstring whole = text().get_text();
    const auto line_start = int(offset_in(whole, {long_line, 0}));
    for (const QString& preedit : {QStringLiteral("ABC"), QString(150, QChar(0x5B57))}) {
        SCOPED_TRACE(::testing::Message() << "a pre-edit of " << preedit.size() << " units");
        const position caret{long_line, 300005};
        put_caret(caret, caret);
        edit().ensureCursorVisible();
        (void)support::deliver_events();
        ASSERT_TRUE(tmvc::qt::native::holds_position(*edit().document(), caret));
        QInputMethodEvent composing(preedit, {});
        QApplication::sendEvent(&edit(), &composing);
        (void)support::deliver_events();
        const QTextCursor cursor = edit().textCursor();
        const QTextLayout& layout = *cursor.block().layout();
        ASSERT_EQ(layout.preeditAreaText(), preedit);

        const int offset = line_start + int(caret.column);
        EXPECT_TRUE(told_in_order(reader, whole, offset, QAccessible::LineBoundary));
        // Each row the pre-edit is drawn in: as many units as the row draws
        // of the text.
        const int preedit_from = layout.preeditAreaPosition();
        const int preedit_to = preedit_from + int(preedit.size());
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine row = layout.lineAt(i);
            const int row_to = row.textStart() + row.textLength();
            const int overlap = std::max(0, std::min(row_to, preedit_to) - std::max(row.textStart(), preedit_from));
            if (overlap == 0 || overlap == row.textLength())
                continue;
            // A place of the text drawn in the row.
            const int drawn = row.textStart() < preedit_from ? row.textStart() : preedit_to;
            const int in_text = drawn < preedit_from ? drawn : drawn - int(preedit.size());
            const int block_start = int(caret.column) - cursor.positionInBlock();
            SCOPED_TRACE(::testing::Message() << "row " << i << " of " << row.textLength() << " places");
            const int at_offset = line_start + block_start + in_text;
            const told_unit told = ask(reader, asked::at, at_offset, QAccessible::LineBoundary);
            EXPECT_EQ(told.to - told.from, row.textLength() - overlap);
            EXPECT_FALSE(told.text.contains(preedit.left(1)));
            EXPECT_TRUE(told_in_order(reader, whole, at_offset, QAccessible::LineBoundary));
        }
        QInputMethodEvent ended;
        QApplication::sendEvent(&edit(), &ended);
        (void)support::deliver_events();
        ASSERT_EQ(text().get_text(), whole);
    }
}

} // namespace
} // namespace quobit::ui::test
