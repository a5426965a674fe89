// The QTextEdit view of a text model: keys, mouse and input methods go to the
// controller, every change of the model reaches the widget, and no path lets
// the widget show text that the model does not hold.

#include "tmvc/qt/native/text_view_impl.h"

#include "support/qt_message_capture.h"
#include "tmvc/qt/native/caret_place.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/text_model_test_util.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tmvc {
namespace {

using test::editor;
using lines = std::vector<std::wstring>;
using view_type = qt::native::text_view_impl<QTextEdit, test::model, simple_single_selection_model<test::model>,
                                             single_edit_controller<test::model>>;

// The fixture of the tests below. A test calls open, drives the view with keys, mouse, drops or
// input-method events, then looks at both sides: `ed` for what the model holds and in_sync for
// whether the widget shows the same. The events are sent rather than posted, so their handlers
// have run when a helper returns. Work that a handler posts for later needs processEvents before
// the check.
class text_view_test : public ::testing::Test {
public:
    // Starts afresh with a new editor and a new view, so table tests can call it once for each
    // row. The selection is set before the view is built, so init begins with it already in place.
    // A position beyond the lines given here would make the row's expectations meaningless, since
    // columns are counted in code units of these lines.
    void open(const lines& initial, position anchor = {}, position caret = {})
    {
        // The view was built on the old editor's model, selection and controller, so it has to go
        // before the editor is replaced. In the other order a live view would stand on destroyed
        // objects.
        view.reset();
        ed = std::make_unique<editor>(initial);
        ed->select(anchor, caret);
        view = std::make_unique<view_type>(ed->m, ed->selection, ed->controller);
        // A fixed size, because the rows of a wrapped line and the height of a page follow from
        // it. Texts such as those of numbered_lines are long enough to wrap, or to run past the
        // side, at this width.
        view->resize(500, 300);
        view->init();
        view->show();
        view->activateWindow();
        view->setFocus();
        // The window must be on screen before a test asks for caret rectangles or sends clicks. A
        // failed ASSERT leaves only this function: the calling test goes on, with `view` and `ed`
        // set.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The same order as in open: first the view, then the editor it works on.
    void TearDown() override
    {
        view.reset();
        ed.reset();
    }

    // The widget shows the model's text, and its cursor is the model's selection.
    ::testing::AssertionResult in_sync() const
    {
        // The two texts are compared unit by unit, with the model's text converted but not adapted
        // to the widget. A text with characters that the widget shows otherwise, such as U+FDD0,
        // therefore fails here although the view is right; the test of the frame markers compares
        // with a literal for that reason.
        const QString shown = view->toPlainText();
        const QString held = utf::to_qstring(ed->m.text());
        if (shown != held)
            return ::testing::AssertionFailure()
                << "widget: \"" << shown.toStdString() << "\"\nmodel:  \"" << held.toStdString() << '"';
        // Anchor and caret are compared one by one, so a selection with the right extent but the
        // wrong direction counts as a difference. Keys with Shift extend from the anchor, and a
        // swapped pair would show only at the next key.
        const QTextCursor cursor = view->textCursor();
        const position anchor = qt::native::anchor_of(cursor);
        const position caret = qt::native::caret_of(cursor);
        if (anchor != ed->selection.anchor() || caret != ed->selection.caret())
            return ::testing::AssertionFailure() << "widget cursor " << anchor << "-" << caret << ", model selection "
                                                 << ed->selection.anchor() << "-" << ed->selection.caret();
        // The editor's history is to be the only undo stack. A step recorded by the document as
        // well could be undone there without the history knowing, so this is looked at with every
        // comparison and not just after opening.
        if (view->document()->isUndoAvailable() || view->document()->isRedoAvailable())
            return ::testing::AssertionFailure() << "the widget keeps an undo stack of its own";
        return ::testing::AssertionSuccess();
    }

    // The viewport point of the caret place at `p` (the left edge of its character).
    QPoint point_of(position p) const
    {
        // Equal ends make a cursor without a selection, and cursorRect gives its place in viewport
        // coordinates. The centre lies halfway down the row, so a click there hits the right row.
        // The point holds only for the present layout and scroll position: take it after any
        // resize, wrap change or scrolling.
        return view->cursorRect(qt::native::cursor_for_range(view.get(), p, p)).center();
    }

    // A key press with an explicit text, as a keyboard layout would send it.
    bool press(int key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        // QTest::keyClick derives the text from the key; here both are given, so a test can send
        // pairs such as Key_Q with "@". The result tells whether the view took the key: an event
        // it ignores comes back not accepted.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }

    // One input-method event: `preedit` is the text still being composed, `commit` the text that
    // is final. The replaced range is counted from the caret, so -1 with length 1 means the
    // character before it: committing "E" that way behind "one" gives "onE".
    void input_method(const QString& preedit, const QString& commit, int replace_from = 0, int replace_length = 0)
    {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit, replace_from, replace_length);
        QApplication::sendEvent(view.get(), &event);
    }

    // The widget shows the input method's pre-edit `preedit` at its cursor
    // (none when empty), and no pre-edit in any other line.
    ::testing::AssertionResult shows_preedit_at_caret_only(const QString& preedit) const
    {
        const QTextCursor cursor = view->textCursor();
        // All lines are visited, not just the caret's, because a pre-edit is kept in the layout of
        // its block. When the caret leaves a line, the text composed there could stay visible in
        // it, and a look at the new line alone would miss that.
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout& layout = *block.layout();
            const std::string shown = layout.preeditAreaText().toStdString();
            if (block != cursor.block() && !shown.empty())
                return ::testing::AssertionFailure() << "line " << block.blockNumber() << " shows \"" << shown << '"';
            if (block != cursor.block())
                continue;
            if (layout.preeditAreaText() != preedit)
                return ::testing::AssertionFailure() << "the caret's line shows \"" << shown << '"';
            // The position counts only while something is composed; with an empty pre-edit the
            // place left in the layout means nothing.
            if (!preedit.isEmpty() && layout.preeditAreaPosition() != cursor.positionInBlock())
                return ::testing::AssertionFailure() << "the pre-edit stands at " << layout.preeditAreaPosition()
                                                     << ", the caret at " << cursor.positionInBlock();
        }
        return ::testing::AssertionSuccess();
    }

    // A drag that enters the viewport and drops `data` at `at`; whether the drop was accepted.
    bool drop(const QMimeData& data, position at, Qt::DropActions actions, Qt::DropAction* action = nullptr)
    {
        // The point is worked out once and used for both events, so the drag enters where it
        // drops. The events hold a pointer to `data`, which is enough because sendEvent returns
        // only after they were handled.
        const QPoint point = point_of(at);
        QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent event(QPointF(point), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
        // The action left in the event is what a drag source is told: after a move it would remove
        // its own text, after a copy it keeps it.
        if (action)
            *action = event.dropAction();
        return event.isAccepted();
    }

    void drop(const QString& text, position at)
    {
        // Offers copy and move together, as a drag of text commonly does, and leaves the choice to
        // the view. Whether the drop was taken shows in the text afterwards.
        QMimeData data;
        data.setText(text);
        drop(data, at, Qt::CopyAction | Qt::MoveAction);
    }

    void send_mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // `button` is the one that caused the event, `buttons` those held once it has happened. So
        // a press has the left button in both, a move while dragging has NoButton and then
        // LeftButton, and a release has LeftButton and then NoButton. A drag sent with no button
        // held would be a plain move and select nothing.
        const QPointF global(view->viewport()->mapToGlobal(at));
        QMouseEvent event(type, QPointF(at), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }

    // Triggers the entry of the view's standard context menu with that object name.
    void menu_entry(const char* name)
    {
        // The menu is built anew for each call, so its entries are enabled by the state of the
        // model at that moment, and it belongs to the caller. Triggering a disabled entry does
        // nothing, which would look like a command without effect; hence the check before it.
        std::unique_ptr<QMenu> menu(view->createStandardContextMenu());
        QAction* entry = menu->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(entry, nullptr) << name;
        ASSERT_TRUE(entry->isEnabled()) << name;
        entry->trigger();
    }

    // Declared before the view on purpose: members are destroyed in reverse order, so the view
    // goes first here too.
    std::unique_ptr<editor> ed;
    std::unique_ptr<view_type> view;
};

// ---- keys ------------------------------------------------------------------

struct key_case {
    const char* name;
    lines initial;
    position anchor;
    position caret;
    // Run once on the freshly opened view, after it was found in step with the model. The steps
    // are built with click, type, sequence and then.
    std::function<void(view_type&)> keys;
    lines expected;
    // Where the selection must stand afterwards, in code units. For a mere caret both expected
    // positions are the same.
    position expected_anchor;
    position expected_caret;
};

auto click(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
{
    // Captured by value, because the function is kept in a table and run long after the arguments
    // of click are gone.
    return [=](view_type& v) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(&v, key, modifiers);
    };
}

auto type(const char* text)
{
    // Only the pointer is captured, not the characters, so `text` must outlive the table. The
    // string literals passed here do.
    return [text](view_type& v) { QTest::keyClicks(&v, QString::fromUtf8(text)); };
}

auto sequence(QKeySequence::StandardKey key)
{
    // The key combination is looked up from the platform's bindings when the step runs, so the
    // tables name the command, such as Undo, and not the keys.
    return [key](view_type& v) { QTest::keySequence(&v, QKeySequence(key)); };
}

auto then(std::function<void(view_type&)> first, std::function<void(view_type&)> second)
{
    // Runs the first step to its end before the second. Longer runs are nested:
    // then(then(type("c"), Undo), Redo) types, takes it back and puts it in again.
    return [=](view_type& v) {
        first(v);
        second(v);
    };
}

// Each row opens its own text, sends keys and compares lines, anchor and caret. An indentation
// level is one tab or four spaces: Shift+Tab turns six spaces before "b" into two and moves the
// caret from column 7 to 3, and Backtab at column 6 goes back to 4. Tab over several lines moves
// the anchor from column 0 to 1 with the text, while with one whole line selected it stays at 0,
// so the new tab is selected too.
TEST_F(text_view_test, keys_edit_the_model_and_the_widget_follows)
{
    const std::vector<key_case> cases = {
        {"typing inserts at the caret", {L"ac"}, {0, 1}, {0, 1}, type("b"), {L"abc"}, {0, 2}, {0, 2}},
        {"typing replaces the selection", {L"abcd"}, {0, 1}, {0, 3}, type("X"), {L"aXd"}, {0, 2}, {0, 2}},
        {"Return keeps the indentation and adds a level after a brace",
         {L"\tif (x) {"},
         {0, 9},
         {0, 9},
         click(Qt::Key_Return),
         {L"\tif (x) {", L"\t\t"},
         {1, 2},
         {1, 2}},
        {"Return at column 0 takes the indentation of the line above",
         {L"\tx", L"y"},
         {1, 0},
         {1, 0},
         click(Qt::Key_Return),
         {L"\tx", L"", L"\ty"},
         {2, 1},
         {2, 1}},
        {"Enter on a blank line empties it first",
         {L"\tx", L"\t"},
         {1, 1},
         {1, 1},
         click(Qt::Key_Enter),
         {L"\tx", L"", L"\t"},
         {2, 1},
         {2, 1}},
        {"Backspace at column 0 joins the line with the one above",
         {L"ab", L"cd"},
         {1, 0},
         {1, 0},
         click(Qt::Key_Backspace),
         {L"abcd"},
         {0, 2},
         {0, 2}},
        {"Backspace with a selection erases only the selection",
         {L"abcd"},
         {0, 1},
         {0, 3},
         click(Qt::Key_Backspace),
         {L"ad"},
         {0, 1},
         {0, 1}},
        {"Delete at a line's end joins the next line",
         {L"ab", L"cd"},
         {0, 2},
         {0, 2},
         click(Qt::Key_Delete),
         {L"abcd"},
         {0, 2},
         {0, 2}},
        {"Tab on three selected lines indents each, empty ones too",
         {L"a", L"", L"b"},
         {0, 0},
         {2, 1},
         click(Qt::Key_Tab),
         {L"\ta", L"\t", L"\tb"},
         {0, 1},
         {2, 2}},
        {"Tab with one whole line selected keeps it selected",
         {L"ab"},
         {0, 0},
         {0, 2},
         click(Qt::Key_Tab),
         {L"\tab"},
         {0, 0},
         {0, 3}},
        {"Shift+Tab on a block removes one level from each line",
         {L"\ta", L"      b"},
         {0, 0},
         {1, 7},
         click(Qt::Key_Tab, Qt::ShiftModifier),
         {L"a", L"  b"},
         {0, 0},
         {1, 3}},
        {"Backtab at the caret removes spaces back to the tab stop",
         {L"      x"},
         {0, 6},
         {0, 6},
         click(Qt::Key_Backtab),
         {L"    x"},
         {0, 4},
         {0, 4}},
        {"Shift+Right selects by keyboard",
         {L"hello world"},
         {0, 0},
         {0, 0},
         click(Qt::Key_Right, Qt::ShiftModifier, 2),
         {L"hello world"},
         {0, 0},
         {0, 2}},
        {"Shift+End selects to the line's end",
         {L"hello world", L"x"},
         {0, 3},
         {0, 3},
         click(Qt::Key_End, Qt::ShiftModifier),
         {L"hello world", L"x"},
         {0, 3},
         {0, 11}},
        {"Home collapses a selection at the line's start",
         {L"hello", L"x"},
         {0, 1},
         {0, 4},
         click(Qt::Key_Home),
         {L"hello", L"x"},
         {0, 0},
         {0, 0}},
        {"Shift+Down extends to the next line",
         {L"abc", L"def"},
         {0, 2},
         {0, 2},
         click(Qt::Key_Down, Qt::ShiftModifier),
         {L"abc", L"def"},
         {0, 2},
         {1, 2}},
        {"Control+End goes to the end of the text",
         {L"ab", L"cd", L"efg"},
         {1, 1},
         {1, 1},
         click(Qt::Key_End, Qt::ControlModifier),
         {L"ab", L"cd", L"efg"},
         {2, 3},
         {2, 3}},
        {"Control+Home goes to the start of the text and collapses a selection",
         {L"ab", L"cd", L"ef"},
         {1, 0},
         {2, 1},
         click(Qt::Key_Home, Qt::ControlModifier),
         {L"ab", L"cd", L"ef"},
         {0, 0},
         {0, 0}},
        {"Control+Shift+End selects to the end of the text",
         {L"ab", L"cd", L"efg"},
         {0, 1},
         {0, 1},
         click(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier),
         {L"ab", L"cd", L"efg"},
         {0, 1},
         {2, 3}},
        {"Control+Shift+Home selects to the start of the text",
         {L"ab", L"cd", L"ef"},
         {2, 1},
         {2, 1},
         click(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier),
         {L"ab", L"cd", L"ef"},
         {2, 1},
         {0, 0}},
        {"the standard sequence to the end of the text",
         {L"ab", L"cd"},
         {0, 0},
         {0, 0},
         sequence(QKeySequence::MoveToEndOfDocument),
         {L"ab", L"cd"},
         {1, 2},
         {1, 2}},
        {"Alt+End stays on the line",
         {L"ab", L"cd", L"ef"},
         {1, 0},
         {1, 0},
         click(Qt::Key_End, Qt::AltModifier),
         {L"ab", L"cd", L"ef"},
         {1, 2},
         {1, 2}},
        {"Left from a line's start goes to the end of the line above",
         {L"ab", L"cd"},
         {1, 0},
         {1, 0},
         click(Qt::Key_Left),
         {L"ab", L"cd"},
         {0, 2},
         {0, 2}},
        {"Right at the end of the text collapses the selection",
         {L"ab"},
         {0, 0},
         {0, 2},
         click(Qt::Key_Right),
         {L"ab"},
         {0, 2},
         {0, 2}},
        {"Control+Right moves by words",
         {L"one two"},
         {0, 0},
         {0, 0},
         click(Qt::Key_Right, Qt::ControlModifier),
         {L"one two"},
         {0, 4},
         {0, 4}},
        {"Select All",
         {L"ab", L"cd"},
         {0, 1},
         {0, 1},
         sequence(QKeySequence::SelectAll),
         {L"ab", L"cd"},
         {0, 0},
         {1, 2}},
        {"Insert switches to overwrite typing",
         {L"abc"},
         {0, 0},
         {0, 0},
         then(click(Qt::Key_Insert), type("XY")),
         {L"XYc"},
         {0, 2},
         {0, 2}},
        {"overwrite at a line's end inserts",
         {L"ab"},
         {0, 2},
         {0, 2},
         then(click(Qt::Key_Insert), type("c")),
         {L"abc"},
         {0, 3},
         {0, 3}},
        {"Insert twice is back to inserting",
         {L"ab"},
         {0, 0},
         {0, 0},
         then(click(Qt::Key_Insert, Qt::NoModifier, 2), type("x")),
         {L"xab"},
         {0, 1},
         {0, 1}},
        {"Undo takes back the typing",
         {L"ab"},
         {0, 2},
         {0, 2},
         then(type("c"), sequence(QKeySequence::Undo)),
         {L"ab"},
         {0, 2},
         {0, 2}},
        {"Redo puts it back",
         {L"ab"},
         {0, 2},
         {0, 2},
         then(then(type("c"), sequence(QKeySequence::Undo)), sequence(QKeySequence::Redo)),
         {L"abc"},
         {0, 3},
         {0, 3}},
        {"one Undo restores an overwritten character",
         {L"abc"},
         {0, 1},
         {0, 1},
         then(then(click(Qt::Key_Insert), type("X")), sequence(QKeySequence::Undo)),
         {L"abc"},
         {0, 2},
         {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.initial, c.anchor, c.caret);
        // Tells a view that opened wrongly from keys that worked wrongly. It ends the whole test,
        // since later rows would say no more.
        ASSERT_TRUE(in_sync());
        c.keys(*view);
        EXPECT_EQ(ed->lines(), c.expected);
        EXPECT_EQ(ed->selection.anchor(), c.expected_anchor);
        EXPECT_EQ(ed->selection.caret(), c.expected_caret);
        EXPECT_TRUE(in_sync());
    }
}

// What decides is the text of the event together with its modifiers, not the key code. Control
// alone or Meta alone marks a command and types nothing; Control with Alt is how AltGr arrives and
// does type, as does Alt alone.
TEST_F(text_view_test, key_text_types_only_one_printable_character)
{
    struct typing_case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        lines expected;
        // Whether the view kept the event. A key that types nothing has to come back not accepted,
        // so that others, such as a parent widget, can still use it.
        bool accepted;
    };
    const std::vector<typing_case> cases = {
        {"a plain letter", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), {L"ax"}, true},
        {"Alt with a letter types it", Qt::Key_A, Qt::AltModifier, QStringLiteral("a"), {L"ax"}, true},
        {"AltGr (Control with Alt) types its character",
         Qt::Key_Q,
         Qt::ControlModifier | Qt::AltModifier,
         QStringLiteral("@"),
         {L"@x"},
         true},
        {"Control with a letter does not type", Qt::Key_B, Qt::ControlModifier, QStringLiteral("b"), {L"x"}, false},
        {"Meta with a letter does not type", Qt::Key_B, Qt::MetaModifier, QStringLiteral("b"), {L"x"}, false},
        {"a character outside the BMP is typed whole",
         Qt::Key_unknown,
         Qt::NoModifier,
         utf::to_qstring(utf::from_utf16(u"\U0001F600")),
         {utf::from_utf16(u"\U0001F600x")},
         true},
        {"a control character is not typed", Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), {L"x"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({L"x"});
        EXPECT_EQ(press(c.key, c.modifiers, c.text), c.accepted);
        EXPECT_EQ(ed->lines(), c.expected);
        EXPECT_TRUE(in_sync());
    }
}

TEST_F(text_view_test, a_surrogate_pair_in_one_key_event_is_one_character_and_one_undo_step)
{
    // One character, but two units in the widget and in the model's columns. Handled unit by unit
    // it would make two edits, and an undo between them would leave half a pair in the text.
    const std::wstring grin = utf::from_utf16(u"\U0001F600");
    open({L"ab"}, {0, 1}, {0, 1});
    // As an input method or an emoji picker sends it: both units in one event.
    EXPECT_TRUE(press(Qt::Key_unknown, Qt::NoModifier, utf::to_qstring(grin)));
    EXPECT_EQ(ed->lines(), (lines{L"a" + grin + L"b"}));
    // The caret was at column 1 and the character takes two units: 1 + 2 = 3.
    EXPECT_EQ(ed->selection.caret(), (position{0, 3}));
    EXPECT_EQ(view->toPlainText(), utf::to_qstring(L"a" + grin + L"b"));
    EXPECT_TRUE(in_sync());
    // Exactly one step for the event, so a single Undo takes the whole character away.
    EXPECT_EQ(ed->history.undo_list().size(), 1u);

    // In overwrite mode it takes the place of one character, in one step too.
    QTest::keyClick(view.get(), Qt::Key_Insert);
    press(Qt::Key_unknown, Qt::NoModifier, utf::to_qstring(grin));
    EXPECT_EQ(ed->lines(), (lines{L"a" + grin + grin}));
    EXPECT_TRUE(in_sync());
    // The second event replaced "b", so the first Undo removes the second emoji and brings "b"
    // back at once. The next one takes away the first emoji. Two events, two steps.
    ed->controller.undo();
    EXPECT_EQ(ed->lines(), (lines{L"a" + grin + L"b"}));
    ed->controller.undo();
    EXPECT_EQ(ed->lines(), (lines{L"ab"}));
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, left_and_right_step_over_a_surrogate_pair)
{
    // The columns are 0 for "a", 1 and 2 for the emoji, 3 for "b". Right goes from 1 to 3, never
    // to 2. "X" typed at 3 moves the caret to 4, and Left twice goes to 3 and then over the pair
    // to 1.
    open({utf::from_utf16(u"a\U0001F600b")}, {0, 1}, {0, 1});
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(ed->selection.caret(), (position{0, 3}));
    QTest::keyClicks(view.get(), QStringLiteral("X"));
    // Four characters but five units: "a", two for the emoji, "X" and "b". Had the "X" landed
    // between the halves, the size would be the same, so the text is compared as well.
    EXPECT_EQ(ed->m.line(0).size(), 5u);
    EXPECT_EQ(ed->m.text(), utf::from_utf16(u"a\U0001F600Xb"));
    QTest::keyClick(view.get(), Qt::Key_Left);
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(ed->selection.caret(), (position{0, 1}));
    EXPECT_TRUE(in_sync());
}

// ---- pages -------------------------------------------------------------------

// `count` lines "line N" followed by words, each about `length` characters:
// at the view's width they wrap into two or three rows, or run past its right
// side when not wrapped.
lines numbered_lines(int count, std::size_t length = 150)
{
    lines text;
    for (int i = 0; i < count; ++i) {
        std::wstring line = L"line " + std::to_wstring(i);
        while (line.size() < length)
            line += L" word";
        text.push_back(line);
    }
    return text;
}

// How far a page key can go: a whole page, or less because the text begins or ends first. Only a
// whole page can be measured and taken back by the opposite key.
enum class page_result { a_page, the_start, the_end };

TEST_F(text_view_test, page_keys_move_the_caret_and_the_view_a_page_wrapped_or_not)
{
    struct page_case {
        const char* name;
        QTextEdit::LineWrapMode wrap;
        position caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        page_result result;
    };
    constexpr auto wrapped = QTextEdit::WidgetWidth;
    constexpr auto unwrapped = QTextEdit::NoWrap;
    constexpr auto shift = Qt::ShiftModifier;
    constexpr auto none = Qt::NoModifier;
    const std::vector<page_case> cases = {
        {"Page Down, wrapped", wrapped, {100, 3}, Qt::Key_PageDown, none, page_result::a_page},
        {"Page Up, wrapped", wrapped, {100, 3}, Qt::Key_PageUp, none, page_result::a_page},
        {"Shift+Page Down selects, wrapped", wrapped, {100, 3}, Qt::Key_PageDown, shift, page_result::a_page},
        {"Shift+Page Up selects, wrapped", wrapped, {100, 3}, Qt::Key_PageUp, shift, page_result::a_page},
        {"Page Down, not wrapped", unwrapped, {100, 3}, Qt::Key_PageDown, none, page_result::a_page},
        {"Page Up, not wrapped", unwrapped, {100, 3}, Qt::Key_PageUp, none, page_result::a_page},
        {"Shift+Page Down selects, not wrapped", unwrapped, {100, 3}, Qt::Key_PageDown, shift, page_result::a_page},
        {"Shift+Page Up selects, not wrapped", unwrapped, {100, 3}, Qt::Key_PageUp, shift, page_result::a_page},
        {"Page Down on the last page goes to the end, wrapped",
         wrapped,
         {197, 3},
         Qt::Key_PageDown,
         none,
         page_result::the_end},
        {"Page Down on the last page goes to the end, not wrapped",
         unwrapped,
         {197, 3},
         Qt::Key_PageDown,
         none,
         page_result::the_end},
        {"Page Down on the last line goes to its end",
         unwrapped,
         {199, 3},
         Qt::Key_PageDown,
         none,
         page_result::the_end},
        {"Shift+Page Down on the last page selects to the end",
         wrapped,
         {197, 3},
         Qt::Key_PageDown,
         shift,
         page_result::the_end},
        {"Page Up on the first page goes to the start, wrapped",
         wrapped,
         {2, 3},
         Qt::Key_PageUp,
         none,
         page_result::the_start},
        {"Page Up on the first page goes to the start, not wrapped",
         unwrapped,
         {2, 3},
         Qt::Key_PageUp,
         none,
         page_result::the_start},
        {"Page Up on the first line goes to its start", wrapped, {0, 3}, Qt::Key_PageUp, none, page_result::the_start},
        {"Shift+Page Up on the first page selects to the start",
         unwrapped,
         {2, 3},
         Qt::Key_PageUp,
         shift,
         page_result::the_start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(numbered_lines(200), c.caret, c.caret);
        // Changing the wrap mode lays the text out anew, which can move the caret out of sight.
        // The events are run and the caret is brought into view before the starting place is
        // taken, because moved_a_page expects the caret at the same height on screen before and
        // after.
        view->setLineWrapMode(c.wrap);
        QApplication::processEvents();
        view->ensureCursorVisible();
        const bool down = c.key == Qt::Key_PageDown;
        const bool extend = c.modifiers.testFlag(Qt::ShiftModifier);
        const test::caret_place before = test::caret_place_of(*view);

        QTest::keyClick(view.get(), c.key, c.modifiers);
        const position caret = ed->selection.caret();
        // With Shift the anchor stays where the caret began; without it the anchor goes along and
        // nothing is selected.
        EXPECT_EQ(ed->selection.anchor(), extend ? c.caret : caret);
        EXPECT_TRUE(in_sync());
        switch (c.result) {
        case page_result::the_start:
            EXPECT_EQ(caret, (position{}));
            EXPECT_TRUE(test::caret_in_view(*view));
            // This goes on with the next row of the table, not just out of the switch. At the
            // start or the end of the text the caret moved less than a page, so neither the
            // distance nor the way back applies.
            continue;
        case page_result::the_end:
            EXPECT_EQ(caret, ed->m.end_position());
            EXPECT_TRUE(test::caret_in_view(*view));
            continue;
        case page_result::a_page:
            break;
        }
        EXPECT_TRUE(test::moved_a_page(*view, before, test::caret_place_of(*view), down));
        // Wrapped, a page is rows, not lines: the caret may stay in a line.
        if (c.wrap == unwrapped) {
            EXPECT_NE(caret.line, c.caret.line);
        }

        // The other way a page comes back to the same place, caret and view.
        QTest::keyClick(view.get(), down ? Qt::Key_PageUp : Qt::Key_PageDown, c.modifiers);
        EXPECT_EQ(ed->selection.caret(), c.caret);
        // This holds with and without Shift. Without it the anchor followed the caret there and
        // back; with it the anchor never left, and the selection has shrunk to nothing because the
        // second key carries the same modifiers.
        EXPECT_EQ(ed->selection.anchor(), c.caret);
        // Compared exactly, in pixels: an error of even a pixel for each pair of keys would let
        // the view drift as the user pages to and fro.
        EXPECT_EQ(view->verticalScrollBar()->value(), before.scroll);
        EXPECT_TRUE(in_sync());
    }
}

TEST_F(text_view_test, page_keys_keep_the_x_after_a_short_line_scrolled_the_view_sideways)
{
    // Lines run past the view's right side; the caret far along one of them
    // has the view scrolled to the right. A page down to a short line takes
    // the caret to its end and the view back to the left; the next page, to
    // a long line, finds the column the caret had, not the one under the
    // same point of the screen.
    const position start{20, 200};
    // Column 200 of the 300 is far beyond the right side of a view 500 pixels wide, so making the
    // caret visible scrolls the view sideways. The wrap mode has to be set first: wrapped lines
    // would leave nothing to scroll.
    const auto open_unwrapped = [&](const lines& text) {
        open(text, start, start);
        view->setLineWrapMode(QTextEdit::NoWrap);
        QApplication::processEvents();
        view->ensureCursorVisible();
    };
    const lines long_lines(100, std::wstring(300, L'x'));
    open_unwrapped(long_lines);
    ASSERT_GT(view->horizontalScrollBar()->value(), 0);
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    const std::size_t page = ed->selection.caret().line - start.line;
    ASSERT_GT(page, 1u);
    ASSERT_EQ(ed->selection.caret().column, start.column);

    lines text = long_lines;
    text[start.line + page] = L"short";
    open_unwrapped(text);
    const int far_right = view->horizontalScrollBar()->value();
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    // Column 5 is the end of "short". The caret cannot stand at column 200 here, but that column
    // must be remembered for the next key.
    EXPECT_EQ(ed->selection.caret(), (position{start.line + page, 5}));
    // Without this the test would prove nothing: only when the view has scrolled back does the x
    // on screen differ from the x in the text.
    ASSERT_LT(view->horizontalScrollBar()->value(), far_right);
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    // Two pages below the start and in column 200 again. An x remembered in screen pixels would
    // give a column too far to the left now. The text has 100 lines, so 20 + 2 * page has to stay
    // below that.
    EXPECT_EQ(ed->selection.caret(), (position{start.line + 2 * page, start.column}));
    EXPECT_TRUE(test::caret_in_view(*view));
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, wrapped_lines_move_visually_and_keep_the_x_across_end)
{
    std::wstring long_line;
    for (int i = 0; i < 40; ++i)
        long_line += L"word" + std::to_wstring(i) + L' ';
    open({long_line, L"after"});
    // Narrower than open makes it, so the line of forty words takes several rows. The events are
    // run so that the new layout is in place before the first key.
    view->resize(200, 300);
    QApplication::processEvents();
    ASSERT_NE(view->lineWrapMode(), QTextEdit::NoWrap);

    // Down from the start stays in the wrapped model line.
    QTest::keyClick(view.get(), Qt::Key_Down);
    // From column 0 the caret goes straight down, so this is the start of the second row. The
    // places used below are derived from it, because where the line breaks depends on the font.
    const position second_visual_line = ed->selection.caret();
    EXPECT_EQ(second_visual_line.line, 0u);
    EXPECT_GT(second_visual_line.column, 0u);

    // A caret inside the second visual line: Up, End, Down comes back under
    // the x that was remembered before End.
    const position inside{0, second_visual_line.column + 3};
    // The click sets both the caret and the x that vertical moves aim for, three characters into
    // the second row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point_of(inside));
    ASSERT_EQ(ed->selection.caret(), inside);
    QTest::keyClick(view.get(), Qt::Key_Up);
    QTest::keyClick(view.get(), Qt::Key_End);
    const position end_of_first = ed->selection.caret();
    // The end of the first row is at most the column where the second begins. This shows that End
    // stopped at the row and did not run on to the end of the model's line.
    EXPECT_LT(end_of_first.column, second_visual_line.column + 1);
    QTest::keyClick(view.get(), Qt::Key_Down);
    // End moved the caret but must not replace the remembered x. If it did, Down would land near
    // the right end of the second row and not at the clicked place.
    EXPECT_EQ(ed->selection.caret(), inside);
    EXPECT_TRUE(in_sync());
}

// ---- mouse -------------------------------------------------------------------

TEST_F(text_view_test, mouse_press_and_drag_select)
{
    open({L"hello world", L"second line"});
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, point_of({0, 2}));
    EXPECT_EQ(ed->selection.caret(), (position{0, 2}));
    EXPECT_EQ(ed->selection.anchor(), (position{0, 2}));
    // The move and the release name the same point, so the selection is complete before the button
    // goes up and the release must not change it.
    QTest::mouseMove(view->viewport(), point_of({1, 6}));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, point_of({1, 6}));
    EXPECT_EQ(ed->selection.anchor(), (position{0, 2}));
    EXPECT_EQ(ed->selection.caret(), (position{1, 6}));
    // While this is set a move extends the selection. It has to be cleared by the release, or the
    // next move without a button would go on selecting.
    EXPECT_FALSE(ed->controller.mouse_selecting);
    EXPECT_TRUE(in_sync());

    // Moving without a button held selects nothing.
    QTest::mouseMove(view->viewport(), point_of({0, 0}));
    EXPECT_EQ(ed->selection.caret(), (position{1, 6}));

    // Typing replaces what the mouse selected.
    QTest::keyClicks(view.get(), QStringLiteral("X"));
    // Selected was "llo world", the break and "second". What is left is "he" and " line" with the
    // "X" between them, in one line.
    EXPECT_EQ(ed->lines(), (lines{L"heX line"}));
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, shift_click_and_shift_drag_extend_the_selection_from_its_anchor)
{
    struct shift_case {
        const char* name;
        // The selection before, as a click or keys left it.
        position anchor;
        // Only the anchor matters for the result: Shift+press gives this end up and puts the caret
        // at the pressed place.
        position caret;
        // Shift+press there, then (with the button held) a move there.
        position pressed;
        // The same as `pressed` in rows that test the press alone. The move then goes to where the
        // pointer already is and must change nothing.
        position dragged;
        const char* copied;
    };
    const std::vector<shift_case> cases = {
        {"after a click, down a line", {0, 2}, {0, 2}, {1, 6}, {1, 6}, "llo world\nsecond"},
        {"a selection made by keys, from its anchor", {0, 1}, {0, 3}, {1, 2}, {1, 2}, "ello world\nse"},
        {"before the anchor", {1, 4}, {1, 8}, {0, 6}, {0, 6}, "world\nseco"},
        {"a drag on from the press", {0, 2}, {0, 2}, {0, 8}, {1, 3}, "llo world\nsec"},
        {"a drag back over the anchor", {1, 2}, {1, 2}, {1, 9}, {0, 4}, "o world\nse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({L"hello world", L"second line"}, c.anchor, c.caret);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, point_of(c.pressed));
        // Looked at before any move, so that the press itself has to extend the selection and a
        // drag cannot make up for it.
        EXPECT_EQ(ed->selection.anchor(), c.anchor);
        EXPECT_EQ(ed->selection.caret(), c.pressed);
        QTest::mouseMove(view->viewport(), point_of(c.dragged));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, point_of(c.dragged));
        EXPECT_EQ(ed->selection.anchor(), c.anchor);
        EXPECT_EQ(ed->selection.caret(), c.dragged);
        EXPECT_TRUE(in_sync());
        // Emptied for each row, so that text copied by the row before cannot pass for this one's.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        // A selection made backwards is copied in the order of the text: from anchor (1, 4) to
        // caret (0, 6) the clipboard gets "world", a break and "seco".
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.copied);
    }

    // Typing replaces what Shift+click selected.
    open({L"hello world", L"second line"});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point_of({0, 5}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, point_of({1, 6}));
    QTest::keyClicks(view.get(), QStringLiteral("X"));
    EXPECT_EQ(ed->lines(), (lines{L"helloX line"}));
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, right_button_leaves_the_selection)
{
    // Column 8 lies outside the selection from 1 to 3, so a right press that placed the caret as
    // the left button does would be noticed. Kept, the selection is still there for the commands
    // of a context menu.
    open({L"hello world"}, {0, 1}, {0, 3});
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, point_of({0, 8}));
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, point_of({0, 8}));
    EXPECT_EQ(ed->selection.anchor(), (position{0, 1}));
    EXPECT_EQ(ed->selection.caret(), (position{0, 3}));
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, double_click_selects_the_run_under_the_pointer)
{
    struct click_case {
        const char* name;
        position at;
        position anchor;
        position caret;
    };
    // The columns of "one words   ;;end": the word is 4 to 9, the spaces 9 to 12, the punctuation
    // 12 to 14 and "end" 14 to 17. At 17 there is no character to the right, hence no run, and the
    // caret is only placed.
    const std::vector<click_case> cases = {
        {"a word", {0, 5}, {0, 4}, {0, 9}},
        {"a run of white space", {0, 10}, {0, 9}, {0, 12}},
        {"punctuation", {0, 13}, {0, 12}, {0, 14}},
        {"the line's end only places the caret", {0, 17}, {0, 17}, {0, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({L"one words   ;;end", L"x"});
        // One pixel to the right of the caret place, so that the pointer is inside the character
        // behind it. On the edge itself either neighbour could be meant.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point_of(c.at) + QPoint(1, 0));
        EXPECT_EQ(ed->selection.anchor(), c.anchor);
        EXPECT_EQ(ed->selection.caret(), c.caret);
        EXPECT_TRUE(in_sync());
    }

    // A drag after a double click extends from the run's start.
    open({L"one words end", L"x"});
    const QPoint word = point_of({0, 5}) + QPoint(1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, word);
    // Sent by hand because QTest::mouseDClick releases the button at its end. Here the button
    // stays held, so the move that follows is a drag.
    send_mouse(QEvent::MouseButtonDblClick, word, Qt::LeftButton, Qt::LeftButton);
    send_mouse(QEvent::MouseMove, point_of({1, 1}), Qt::NoButton, Qt::LeftButton);
    // The word was selected from 4 to 9 and the drag takes only its caret along; the anchor stays
    // at the start of the word and not at the pressed column 5.
    EXPECT_EQ(ed->selection.anchor(), (position{0, 4}));
    EXPECT_EQ(ed->selection.caret(), (position{1, 1}));
    send_mouse(QEvent::MouseButtonRelease, point_of({1, 1}), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(ed->controller.mouse_selecting);
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, a_triple_click_selects_the_line_and_a_drag_after_it_whole_lines)
{
    // Clicks count as one triple click however slowly a busy machine sends
    // them, but for the case that waits longer than this.
    QStyleHints& hints = *QGuiApplication::styleHints();
    const int interval = hints.mouseDoubleClickInterval();
    hints.setMouseDoubleClickInterval(60000);
    // Puts the interval back when the test ends, also when an ASSERT leaves it early. A shared_ptr
    // calls its deleter even for a null pointer, which a unique_ptr would not do. The setting
    // belongs to the whole application and would otherwise reach other tests.
    const std::shared_ptr<void> restore(nullptr, [&](void*) { hints.setMouseDoubleClickInterval(interval); });

    // Sixty times 14 characters make 840, so the columns up to 600 used below exist and lie in
    // different rows of the wrapped line.
    std::wstring wrapped;
    for (int i = 0; i < 60; ++i)
        wrapped += L"wrapped words ";
    const lines text = {L"one two three", wrapped, L"", L"last"};
    struct triple_case {
        const char* name;
        position clicked;
        std::optional<position> dragged;
        position anchor;
        position caret;
    };
    const std::vector<triple_case> cases = {
        {"a word of a short line", {0, 5}, std::nullopt, {0, 0}, {1, 0}},
        {"a later row of a wrapped line", {1, 500}, std::nullopt, {1, 0}, {2, 0}},
        {"the last line, to the text's end", {3, 2}, std::nullopt, {3, 0}, {3, 4}},
        {"dragged over rows of the wrapped line", {1, 100}, position{1, 600}, {1, 0}, {2, 0}},
        {"dragged down into the wrapped line", {0, 5}, position{1, 300}, {0, 0}, {2, 0}},
        {"dragged up into the wrapped line", {3, 1}, position{1, 400}, {3, 4}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(text);
        const QPoint at = point_of(c.clicked) + QPoint(1, 0);
        // A click, a double click and then the press that makes it a triple one. The list ends
        // without a release, so the button is still down for the move below.
        for (const QEvent::Type type :
             {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease, QEvent::MouseButtonPress}) {
            send_mouse(type, at, Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton));
        }
        // Without a drag the move goes to the clicked point itself. A hand trembles between press
        // and release, and that must leave the line selected.
        const QPoint to = c.dragged ? point_of(*c.dragged) + QPoint(1, 0) : at;
        send_mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send_mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(ed->selection.anchor(), c.anchor);
        EXPECT_EQ(ed->selection.caret(), c.caret);
        EXPECT_TRUE(in_sync());
    }

    // The line is copied with its break, and typing replaces it whole.
    open(text);
    const QPoint first = point_of({0, 5}) + QPoint(1, 0);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one two three\n"));
    QTest::keyClicks(view.get(), QStringLiteral("X"));
    // The selection ended at (1, 0), so the break went with the line and the wrapped line now
    // follows the "X" directly.
    EXPECT_EQ(ed->lines(), (lines{L"X" + wrapped, L"", L"last"}));
    EXPECT_TRUE(in_sync());

    // A press after a double click that is far from it, or late, is a
    // click of its own: it places the caret.
    open(text);
    // `first` was taken from the previous view. It still fits, since text, size and scroll
    // position are the same.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point_of({1, 300}) + QPoint(1, 0));
    EXPECT_EQ(ed->selection.anchor(), ed->selection.caret());
    EXPECT_EQ(ed->selection.caret().line, 1u);
    // Now the place is the same but the time is not: with an interval of 1 ms the wait of 20 ms
    // makes the last click too late to count as the third.
    hints.setMouseDoubleClickInterval(1);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first);
    QTest::qWait(20);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(ed->selection.anchor(), (position{0, 5}));
    EXPECT_EQ(ed->selection.caret(), (position{0, 5}));
    EXPECT_TRUE(in_sync());
}

// ---- every path that changes the text ----------------------------------------

TEST_F(text_view_test, every_path_that_changes_the_text_goes_through_the_model)
{
    struct path_case {
        const char* name;
        position anchor;
        position caret;
        // Gets the fixture and not just the view, because some rows change the model directly and
        // others use the helpers for drops, menus and input methods.
        std::function<void(text_view_test&)> change;
        lines expected;
    };
    const auto clipboard = [](const char* text) { QGuiApplication::clipboard()->setText(QString::fromUtf8(text)); };
    // The expected lines are the model's, so a path that changed only the widget fails twice: here
    // and in in_sync. Some rows need a look: "ab" is typed as two steps, so two Undos and one Redo
    // leave "onea"; a pre-edit over a selection erases "one" from the model, while the composed
    // "x" is not in the text yet.
    const std::vector<path_case> cases = {
        {"typing",
         {0, 3},
         {0, 3},
         [](text_view_test& t) { QTest::keyClicks(t.view.get(), QStringLiteral(" 1")); },
         {L"one 1", L"two"}},
        {"paste key",
         {0, 0},
         {0, 3},
         [&](text_view_test& t) {
             clipboard("P\nQ");
             QTest::keySequence(t.view.get(), QKeySequence(QKeySequence::Paste));
         },
         {L"P", L"Q", L"two"}},
        {"cut key",
         {0, 1},
         {1, 1},
         [](text_view_test& t) { QTest::keySequence(t.view.get(), QKeySequence(QKeySequence::Cut)); },
         {L"owo"}},
        {"drop at the pointer",
         {0, 0},
         {0, 0},
         [](text_view_test& t) {
             t.drop(QStringLiteral("D"), {1, 1});
         },
         {L"one", L"tDwo"}},
        {"drop of several lines",
         {0, 0},
         {0, 0},
         [](text_view_test& t) {
             // The CR and LF together are one line break in the model; taken apart they would give
             // an empty line between "onex" and "y", or a stray CR.
             t.drop(QStringLiteral("x\r\ny"), {0, 3});
         },
         {L"onex", L"y", L"two"}},
        {"undo and redo keys",
         {0, 3},
         {0, 3},
         [](text_view_test& t) {
             QTest::keyClicks(t.view.get(), QStringLiteral("ab"));
             QTest::keySequence(t.view.get(), QKeySequence(QKeySequence::Undo));
             QTest::keySequence(t.view.get(), QKeySequence(QKeySequence::Undo));
             QTest::keySequence(t.view.get(), QKeySequence(QKeySequence::Redo));
         },
         {L"onea", L"two"}},
        {"input-method commit",
         {0, 3},
         {0, 3},
         [](text_view_test& t) { t.input_method({}, QString::fromUtf8("\xc3\xa9")); },
         {L"one\x00e9", L"two"}},
        {"input-method pre-edit, then commit",
         {0, 3},
         {0, 3},
         [](text_view_test& t) {
             t.input_method(QString::fromUtf8("ni"), {});
             // The composed "ni" is on screen but belongs to the layout and not to the document's
             // text, so the widget and the model still agree.
             EXPECT_TRUE(t.in_sync());
             t.input_method({}, QString::fromUtf8("\xe4\xbd\xa0"));
         },
         {L"one\x4f60", L"two"}},
        {"input-method pre-edit over a selection",
         {0, 0},
         {0, 3},
         [](text_view_test& t) { t.input_method(QStringLiteral("x"), {}); },
         {L"", L"two"}},
        {"input-method commit replacing text before the caret",
         {0, 3},
         {0, 3},
         [](text_view_test& t) { t.input_method({}, QStringLiteral("E"), -1, 1); },
         {L"onE", L"two"}},
        {"direct model edit",
         {1, 0},
         {1, 3},
         [](text_view_test& t) {
             t.ed->m.insert({0, 1}, L"-agent-\n");
         },
         {L"o-agent-", L"ne", L"two"}},
        {"context menu Paste",
         {1, 0},
         {1, 0},
         [&](text_view_test& t) {
             clipboard("M");
             t.menu_entry("edit-paste");
         },
         {L"one", L"Mtwo"}},
        {"context menu Cut", {0, 0}, {0, 2}, [](text_view_test& t) { t.menu_entry("edit-cut"); }, {L"e", L"two"}},
        {"context menu Delete", {0, 2}, {1, 1}, [](text_view_test& t) { t.menu_entry("edit-delete"); }, {L"onwo"}},
        {"context menu Undo and Redo",
         {0, 3},
         {0, 3},
         [](text_view_test& t) {
             QTest::keyClicks(t.view.get(), QStringLiteral("x"));
             t.menu_entry("edit-undo");
             t.menu_entry("edit-redo");
             // After the Redo the "x" is there again; this last Undo leaves the first text. Each
             // entry must be enabled at its turn, which menu_entry checks.
             t.menu_entry("edit-undo");
         },
         {L"one", L"two"}},
        {"QTextEdit's paste slot",
         {0, 1},
         {0, 2},
         [&](text_view_test& t) {
             clipboard("N");
             // The qualified name calls the function of QTextEdit itself, as code that knows the
             // view only as a QTextEdit would. What it inserts must reach the model all the same.
             t.view->QTextEdit::paste();
         },
         {L"oNe", L"two"}},
        {"QTextEdit's cut slot", {0, 1}, {1, 1}, [](text_view_test& t) { t.view->QTextEdit::cut(); }, {L"owo"}},
        {"QTextEdit's insertPlainText",
         {1, 3},
         {1, 3},
         [](text_view_test& t) { t.view->insertPlainText(QStringLiteral("!\nend")); },
         {L"one", L"two!", L"end"}},
        {"QTextEdit's clear", {0, 0}, {0, 0}, [](text_view_test& t) { t.view->QTextEdit::clear(); }, {L""}},
        {"QTextEdit's own undo does nothing",
         {0, 3},
         {0, 3},
         [](text_view_test& t) {
             QTest::keyClicks(t.view.get(), QStringLiteral("x"));
             // The document keeps no undo steps, so this finds nothing to take back and the "x"
             // stays in both texts.
             t.view->QTextEdit::undo();
         },
         {L"onex", L"two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({L"one", L"two"}, c.anchor, c.caret);
        c.change(*this);
        // Runs whatever the change has posted, so that both texts are compared in their final
        // state.
        QApplication::processEvents();
        EXPECT_EQ(ed->lines(), c.expected);
        EXPECT_TRUE(in_sync());
        // Whatever the path, the change is the model's: undoing every step
        // brings back the first text, in the widget too.
        while (ed->history.can_undo())
            ed->controller.undo();
        // The direct edit went into the model without the controller, so undoing is not required
        // to bring the first text back there. The widget must match the model in that row too.
        if (std::string(c.name) != "direct model edit") {
            EXPECT_EQ(ed->lines(), (lines{L"one", L"two"}));
        }
        EXPECT_TRUE(in_sync());
    }
}

TEST_F(text_view_test, drop_keeps_the_source_text)
{
    open({L"ab"});
    QMimeData data;
    data.setText(QStringLiteral("z"));
    // Starts as "ignore", so that the CopyAction found below must have come from the event.
    Qt::DropAction action = Qt::IgnoreAction;
    EXPECT_TRUE(drop(data, {0, 1}, Qt::MoveAction | Qt::CopyAction, &action));
    // Both actions were offered. Had the view answered with a move, the source of the drag would
    // delete the text it gave away.
    EXPECT_EQ(action, Qt::CopyAction);
    EXPECT_EQ(ed->lines(), (lines{L"azb"}));

    // Data without text is refused: the event comes back not accepted, so the source knows that
    // nothing was taken, and the model stays as it was.
    QMimeData no_text;
    no_text.setData(QStringLiteral("application/octet-stream"), QByteArray("raw"));
    EXPECT_FALSE(drop(no_text, {0, 1}, Qt::CopyAction));
    EXPECT_EQ(ed->lines(), (lines{L"azb"}));
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, context_menu_entries_follow_the_model_state)
{
    open({L"one", L"two"});
    // Empties what an earlier test may have left, since Paste is enabled by the contents of the
    // clipboard.
    QGuiApplication::clipboard()->clear();
    std::unique_ptr<QMenu> menu(view->createStandardContextMenu());
    const auto enabled = [&](const char* name) {
        QAction* entry = menu->findChild<QAction*>(QLatin1String(name));
        // An entry that is missing counts as disabled, so the checks for false do not prove that
        // it exists. For the entries that menu_entry triggers, its own check does.
        return entry && entry->isEnabled();
    };
    EXPECT_FALSE(enabled("edit-undo"));
    EXPECT_FALSE(enabled("edit-redo"));
    EXPECT_FALSE(enabled("edit-cut"));
    EXPECT_FALSE(enabled("edit-copy"));
    EXPECT_FALSE(enabled("edit-paste"));
    EXPECT_FALSE(enabled("edit-delete"));
    EXPECT_TRUE(enabled("select-all"));

    // Works on a menu of its own, made now. `menu` above still shows the state in which nothing
    // was selected.
    menu_entry("select-all");
    EXPECT_EQ(ed->selection.anchor(), (position{0, 0}));
    EXPECT_EQ(ed->selection.caret(), (position{1, 3}));
    menu_entry("edit-copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, copy_from_the_widget_is_plain_model_text)
{
    open({L"one", L"two"}, {0, 1}, {1, 2});
    view->QTextEdit::copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The break is a plain "\n". QTextCursor::selectedText would give U+2029 there, which other
    // programs do not take for a line end.
    EXPECT_EQ(data->text(), QStringLiteral("ne\ntw"));
    EXPECT_FALSE(data->hasHtml());
}

TEST_F(text_view_test, a_change_of_formats_alone_changes_no_text)
{
    open({L"one", L"two"}, {0, 1}, {0, 1});
    QTextFrame* root = view->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // Margins of the root frame change the document but none of its characters. Such a change must
    // not be taken for an edit: it would put a step into the history that does nothing when
    // undone.
    format.setLeftMargin(50);
    format.setTopMargin(30);
    root->setFrameFormat(format);
    QApplication::processEvents();
    EXPECT_EQ(ed->lines(), (lines{L"one", L"two"}));
    EXPECT_FALSE(ed->history.can_undo());
    EXPECT_EQ(ed->history.level(), 0);
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, a_format_change_under_the_guard_is_not_read_back_and_later_changes_are)
{
    open({L"one", L"two"}, {0, 1}, {0, 1});
    QTextFrame* root = view->document()->rootFrame();
    {
        // The guard works as long as this object lives, so it needs a name: an unnamed one would
        // be gone before the next statement. The braces end it before the checks that follow.
        const auto formats_only = view->format_change();
        QTextFrameFormat format = root->frameFormat();
        format.setLeftMargin(80);
        format.setBottomMargin(400);
        root->setFrameFormat(format);
    }
    EXPECT_EQ(ed->lines(), (lines{L"one", L"two"}));
    EXPECT_FALSE(ed->history.can_undo());
    EXPECT_TRUE(in_sync());

    // The guard is gone: a change by another path goes into the model again.
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    // Written straight into the widget's document, past the view's keys and the controller. That
    // it turns up in the model shows that the end of the guard switched the reading back on.
    cursor.insertText(QStringLiteral("!"));
    QApplication::processEvents();
    EXPECT_EQ(ed->lines(), (lines{L"one", L"two!"}));
    EXPECT_TRUE(in_sync());
}

// ---- what the model does reaches the widget --------------------------------

TEST_F(text_view_test, edits_elsewhere_keep_the_selection_where_the_model_puts_it)
{
    open({L"one", L"two", L"three"}, {1, 0}, {1, 3});
    ed->m.insert({0, 0}, L"agent\n");
    EXPECT_EQ(ed->selection.anchor(), (position{2, 0}));
    EXPECT_EQ(ed->selection.caret(), (position{2, 3}));
    EXPECT_TRUE(in_sync());
    ed->m.erase({{0, 0}, {1, 0}});
    EXPECT_TRUE(in_sync());
    ed->m.insert({2, 5}, L" end");
    EXPECT_EQ(ed->selection.caret(), (position{1, 3}));
    EXPECT_TRUE(in_sync());
    // Everything goes, the selected text included, so both ends have to fall back to the start.
    // The insert that follows tests the way out of an empty text.
    ed->m.clear();
    EXPECT_TRUE(in_sync());
    ed->m.insert({0, 0}, L"new\ntext");
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, edits_after_wide_characters_land_at_their_columns)
{
    open({utf::from_utf16(u"a\U0001F600b"), utf::from_utf16(u"e\u0301x")}, {0, 3}, {0, 3});
    QTest::keyClicks(view.get(), QStringLiteral("X"));
    ed->select({1, 2}, {1, 2});
    QTest::keyClicks(view.get(), QStringLiteral("Y"));
    // Columns 1 to 3 are just the emoji. Erasing them leaves "aXb", with the "X" typed before
    // still in its place.
    ed->m.erase({{0, 1}, {0, 3}});
    EXPECT_EQ(ed->m.text(), utf::from_utf16(u"aXb\ne\u0301Yx"));
    EXPECT_TRUE(in_sync());
}

TEST_F(text_view_test, frame_marker_characters_do_not_split_the_widget_lines)
{
    // QTextDocument would turn these two noncharacters into block breaks.
    open({std::wstring(L"a") + wchar_t(0xFDD0) + L"b" + wchar_t(0xFDD1) + L"c", L"next"}, {0, 5}, {0, 5});
    // Two lines must be two blocks, since a model position is found in the widget by the number of
    // its block. One extra block would shift each line below it.
    EXPECT_EQ(view->document()->blockCount(), 2);
    QTest::keyClicks(view.get(), QStringLiteral("!"));
    ed->m.insert({0, 1}, std::wstring(1, wchar_t(0xFDD0)));
    EXPECT_EQ(view->document()->blockCount(), 2);
    // Each marker is shown as one U+FFFD, one unit for one unit, so the columns still agree. The
    // model keeps its own characters, which is why the texts are not compared with in_sync here.
    EXPECT_EQ(view->toPlainText(), QString::fromUtf16(u"a\uFFFD\uFFFDb\uFFFDc!\nnext"));
    EXPECT_EQ(qt::native::caret_of(view->textCursor()), ed->selection.caret());
}

TEST_F(text_view_test, key_presses_are_traced_without_their_text)
{
    std::ostringstream out;
    auto logger =
        std::make_shared<spdlog::logger>(view_type::logger_name, std::make_shared<spdlog::sinks::ostream_sink_st>(out));
    logger->set_level(spdlog::level::trace);
    // Registered before the view is opened, so the logger is there under the view's name whenever
    // the view asks for it. It is dropped again after the keys, because its sink writes to a local
    // stream that ends with this test.
    spdlog::register_logger(logger);
    open({L""});
    QTest::keyClicks(view.get(), QStringLiteral("#%"));
    spdlog::drop(view_type::logger_name);
    EXPECT_EQ(ed->lines(), (lines{L"#%"}));
    // Shows that tracing was on at all; without it the two checks below would pass on an empty
    // log. They look for "#" and "%", so the wording of the trace must not contain these
    // characters itself.
    EXPECT_NE(out.str().find("key: "), std::string::npos);
    EXPECT_EQ(out.str().find('#'), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find('%'), std::string::npos) << out.str();
}

TEST_F(text_view_test, the_widget_keeps_no_undo_stack_and_stays_editable)
{
    open({L"x"});
    EXPECT_FALSE(view->isReadOnly());
    // Stricter than in_sync, which only sees whether there are steps to undo: here the recording
    // itself must be off.
    EXPECT_FALSE(view->document()->isUndoRedoEnabled());
    EXPECT_FALSE(view->acceptRichText());
}

// ---- input methods beside other input -----------------------------------------

TEST_F(text_view_test, a_composition_ends_at_a_press_and_moves_with_other_edits)
{
    struct beside_case {
        const char* name;
        // Before the input method composes at (0, 8).
        std::function<void(text_view_test&)> before;
        // What happens while "nihao" is being composed at the caret.
        std::function<void(text_view_test&)> act;
        lines expected;
        position caret;
        // The composition goes on at the caret (else it has ended, and
        // nothing of it shows).
        bool composing;
    };
    const auto press = [](position at, Qt::KeyboardModifiers modifiers = {}) {
        // The point is worked out when the function runs and not when the table is built, because
        // there is no view to ask until open was called. The target is captured by value for the
        // same reason.
        return [=](text_view_test& t) {
            const QPoint point = t.point_of(at);
            QTest::mousePress(t.view->viewport(), Qt::LeftButton, modifiers, point);
            QTest::mouseRelease(t.view->viewport(), Qt::LeftButton, modifiers, point);
        };
    };
    const auto nothing = [](text_view_test&) {};
    const std::vector<beside_case> cases = {
        {"a press on another line", nothing, press({1, 2}), {L"one two three", L"four", L"five"}, {1, 2}, false},
        {"a press on the caret's line", nothing, press({0, 2}), {L"one two three", L"four", L"five"}, {0, 2}, false},
        {"a Shift+click",
         nothing,
         press({1, 1}, Qt::ShiftModifier),
         {L"one two three", L"four", L"five"},
         {1, 1},
         false},
        {"an edit before the caret that shortens its line",
         nothing,
         [](text_view_test& t) {
             t.ed->m.erase({{0, 0}, {0, 4}});
         },
         {L"two three", L"four", L"five"},
         {0, 4},
         true},
        {"an edit that takes the caret's line away",
         nothing,
         [](text_view_test& t) {
             t.ed->m.erase({{0, 2}, {1, 2}});
         },
         {L"onur", L"five"},
         {0, 2},
         true},
        {"an insert of lines before the caret",
         nothing,
         [](text_view_test& t) {
             t.ed->m.insert({0, 3}, L"\nnew\n");
         },
         {L"one", L"new", L" two three", L"four", L"five"},
         {2, 5},
         true},
        {"Undo",
         [](text_view_test& t) {
             t.ed->controller.select({0, 13}, {0, 13});
             QTest::keyClicks(t.view.get(), QStringLiteral("!"));
             // Back to the place where the composition starts. The Undo then sends the caret to
             // column 13, where the "!" was, so the pre-edit has to jump along.
             t.ed->controller.select({0, 8}, {0, 8});
         },
         [](text_view_test& t) { t.ed->controller.undo(); },
         {L"one two three", L"four", L"five"},
         {0, 13},
         true},
        {"Redo",
         [](text_view_test& t) {
             QTest::keyClicks(t.view.get(), QStringLiteral("ab"));
             t.ed->controller.undo();
             t.ed->controller.undo();
         },
         [](text_view_test& t) { t.ed->controller.redo(); },
         {L"one two athree", L"four", L"five"},
         {0, 9},
         true},
        {"the selection moved to another line",
         nothing,
         [](text_view_test& t) {
             t.ed->controller.select({2, 1}, {2, 1});
         },
         {L"one two three", L"four", L"five"},
         {2, 1},
         true},
    };
    const QString preedit = QStringLiteral("nihao");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({L"one two three", L"four", L"five"}, {0, 8}, {0, 8});
        c.before(*this);
        // Collects Qt's messages from here to the end of the row. QTextCursor, for one, only warns
        // about a position out of range and carries on, so a wrong position could go unnoticed in
        // the results.
        const support::qt_message_capture warnings;
        input_method(preedit, {});
        // The composition must be there before something happens to it; otherwise rows that expect
        // it to end would pass for nothing.
        ASSERT_TRUE(shows_preedit_at_caret_only(preedit));
        c.act(*this);
        QApplication::processEvents();
        EXPECT_EQ(ed->lines(), c.expected);
        EXPECT_EQ(ed->selection.caret(), c.caret);
        EXPECT_TRUE(shows_preedit_at_caret_only(c.composing ? preedit : QString()));
        EXPECT_TRUE(in_sync());
        // Down goes one line down from there (the pre-edit with it), and the
        // input method's commit lands at the caret.
        if (c.caret.line + 1 < ed->m.line_count()) {
            QTest::keyClick(view.get(), Qt::Key_Down);
            EXPECT_EQ(ed->selection.caret().line, c.caret.line + 1);
            EXPECT_TRUE(shows_preedit_at_caret_only(c.composing ? preedit : QString()));
        }
        // The expected text is derived from the model as it is now, after Down may have moved the
        // caret, so each row is followed to its own place.
        lines committed = ed->lines();
        const position caret = ed->selection.caret();
        committed[caret.line].insert(caret.column, L"\x4f60");
        // Sent in the rows whose composition has ended as well: an input method may still deliver
        // its text after that, and it has to be inserted once, at the caret.
        input_method({}, QString::fromUtf8("\xe4\xbd\xa0"));
        EXPECT_EQ(ed->lines(), committed);
        EXPECT_TRUE(shows_preedit_at_caret_only({}));
        EXPECT_TRUE(in_sync());
        EXPECT_EQ(warnings.messages(), std::vector<std::string>{});
    }
}

TEST_F(text_view_test, an_empty_input_method_event_leaves_the_view_where_it_is)
{
    lines many;
    for (int i = 0; i < 200; ++i)
        many.push_back(L"line " + std::to_wstring(i));
    for (const bool composing : {false, true}) {
        SCOPED_TRACE(composing ? "a pre-edit shown" : "none shown");
        open(many, {1, 2}, {1, 2});
        if (composing)
            input_method(QStringLiteral("ni"), {});
        // Far from the caret, inside the range however QTextEdit's layout of
        // the rest of the text (a part at a time) comes out.
        QScrollBar& bar = *view->verticalScrollBar();
        bar.setValue(bar.maximum() / 2);
        const int top = bar.value();
        ASSERT_GT(top, 0);
        // No pre-edit and no commit. It ends a composition if there is one, and otherwise changes
        // nothing; in neither case may the view scroll back to the caret.
        QInputMethodEvent empty;
        QApplication::sendEvent(view.get(), &empty);
        QApplication::processEvents();
        EXPECT_EQ(bar.value(), top);
        EXPECT_EQ(ed->selection.caret(), (position{1, 2}));
        EXPECT_EQ(ed->lines(), many);
        EXPECT_TRUE(shows_preedit_at_caret_only({}));
    }
}

TEST_F(text_view_test, home_and_end_with_a_preedit_shown_stay_in_the_line)
{
    struct row_case {
        const char* name;
        position caret;
        Qt::Key key;
        position expected;
    };
    // The composed "nihao" widens the row on screen by five characters that the model does not
    // have. End in "one" must give column 3, not 8 and not a place in the next line.
    const std::vector<row_case> cases = {
        {"End", {0, 1}, Qt::Key_End, {0, 3}},
        {"End at the line's end", {0, 3}, Qt::Key_End, {0, 3}},
        {"End in the last line", {1, 0}, Qt::Key_End, {1, 5}},
        {"Home", {0, 2}, Qt::Key_Home, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({L"one", L"two 2", L"three"}, c.caret, c.caret);
        input_method(QStringLiteral("nihao"), {});
        QTest::keyClick(view.get(), c.key);
        EXPECT_EQ(ed->selection.caret(), c.expected);
        // The composition is still going on, so its text has to stand at the new caret and be gone
        // from the old place.
        EXPECT_TRUE(shows_preedit_at_caret_only(QStringLiteral("nihao")));
    }
}

} // namespace
} // namespace tmvc
