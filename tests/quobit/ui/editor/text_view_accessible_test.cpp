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

} // namespace
} // namespace quobit::ui::test
