// A large text goes into the widget from a thread of its own: the widget
// waits read-only and empty, every change of the model made meanwhile is in
// the document it is handed, and a view that goes away meanwhile takes the
// thread and the half-filled document with it. A large edit of a shown text
// takes the same way, the widget showing the text before it meanwhile.

#include "tmvc/qt/native/text_view_impl.h"

#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/text_model_test_util.h"
#include "utf/qt_conversion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tmvc {
namespace {

using test::editor;
using view_type = qt::native::text_view_impl<QTextEdit, test::model, simple_single_selection_model<test::model>,
                                             single_edit_controller<test::model>>;
using mirror_type = qt::native::text_view_mirror<test::model, simple_single_selection_model<test::model>>;

// More than the mirror fills at once: lines of 12 units and a few long
// ones, with characters the widget shows otherwise (U+FDD0, a code point
// above U+FFFF). 30 000 lines are copied for the filling thread in one
// turn, 200 000 over several.
std::vector<std::wstring> large_text(int count = 30000)
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(L"line " + std::to_wstring(100000 + i) + L"\u00e9");
    lines[7] = std::wstring(70000, L'x');
    lines[15000] = std::wstring(L"a\uFDD0b") + wchar_t(0x1F600) + L"c";
    return lines;
}

class background_fill_test : public ::testing::Test {
public:
    void open(const std::vector<std::wstring>& lines, position caret = {})
    {
        view.reset();
        ed = std::make_unique<editor>(lines);
        ed->place(caret);
        view = std::make_unique<view_type>(ed->m, ed->selection, ed->controller);
        view->filled().connect([this] { ++filled; });
        view->resize(500, 300);
        view->init();
    }

    bool wait_for_fill() const
    {
        return QTest::qWaitFor([this] { return filled > 0; }, 30000);
    }

    // The widget holds the model's text, as it shows it, one block per line.
    ::testing::AssertionResult shows_model() const
    {
        const QString held = qt::native::to_widget_text(ed->m.text());
        if (view->toPlainText() != held)
            return ::testing::AssertionFailure() << "the widget's text differs from the model's";
        if (std::size_t(view->document()->blockCount()) != ed->m.line_count())
            return ::testing::AssertionFailure()
                << view->document()->blockCount() << " blocks for " << ed->m.line_count() << " lines";
        const QTextCursor cursor = view->textCursor();
        if (qt::native::anchor_of(cursor) != ed->selection.anchor()
            || qt::native::caret_of(cursor) != ed->selection.caret())
            return ::testing::AssertionFailure() << "the widget's cursor is not the selection";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<editor> ed;
    std::unique_ptr<view_type> view;
    int filled = 0;
};

TEST_F(background_fill_test, a_small_text_is_in_the_widget_at_once)
{
    open({L"one", L"two \u00e9", L""}, {1, 2});
    EXPECT_FALSE(view->filling());
    EXPECT_TRUE(shows_model());
    EXPECT_FALSE(view->isReadOnly());
    QTest::qWait(50);
    EXPECT_EQ(filled, 0);
}

TEST_F(background_fill_test, a_large_text_waits_read_only_then_shows_with_its_selection)
{
    open(large_text(), {20000, 3});
    ASSERT_TRUE(view->filling());
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_TRUE(view->isReadOnly());
    // A key meanwhile changes nothing: the widget shows no text to type in.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(view.get(), &key);
    EXPECT_EQ(ed->m.line_length(20000), 12u);

    ASSERT_TRUE(wait_for_fill());
    EXPECT_FALSE(view->filling());
    EXPECT_FALSE(view->isReadOnly());
    EXPECT_TRUE(shows_model());
    EXPECT_EQ(filled, 1);

    // From now on the widget follows the model, and keys edit it.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::sendEvent(view.get(), &key);
    EXPECT_EQ(ed->m.line_length(20000), 13u);
    ed->controller.insert_at({1, 0}, std::wstring(L"new\nlines\n"));
    EXPECT_TRUE(shows_model());
}

// Each case changes the model while the text is being filled.
struct change_case {
    const char* name;
    std::function<void(editor&)> change;
};

// Each change, made while the text is still being copied (the copy starts
// again) or once the thread has it (the change is applied to its document).
class changes_while_filling : public background_fill_test,
                              public ::testing::WithParamInterface<std::tuple<change_case, int>> {};

TEST_P(changes_while_filling, are_in_the_document_handed_over)
{
    const auto& [c, lines] = GetParam();
    open(large_text(lines), {29999, 2});
    ASSERT_TRUE(view->filling());
    c.change(*ed);
    // The thread may be done already: its document waits for the next turn.
    ASSERT_TRUE(view->filling());
    ASSERT_TRUE(wait_for_fill());
    EXPECT_TRUE(shows_model());
}

TEST_F(background_fill_test, a_model_that_keeps_changing_while_copied_gets_its_copy_at_last)
{
    open(large_text(200000), {5, 0});
    for (int turn = 0; turn < 6 && view->filling(); ++turn) {
        ed->controller.insert_at({std::size_t(turn), 0}, std::wstring(L"x\n"));
        QApplication::processEvents();
    }
    ASSERT_TRUE(wait_for_fill());
    EXPECT_TRUE(shows_model());
}

const change_case change_cases[] = {
    {"insert_at_the_start",
     [](editor& e) {
         e.controller.insert_at({0, 0}, std::wstring(L"first\n"));
     }},
    {"insert_lines_in_the_middle",
     [](editor& e) {
         e.controller.insert_at({15000, 2}, std::wstring(L"x\ny\n\nz"));
     }},
    {"insert_at_the_end",
     [](editor& e) {
         e.controller.insert_at({29999, 12}, std::wstring(L"\nlast"));
     }},
    {"erase_across_lines",
     [](editor& e) {
         e.controller.erase({{6, 3}, {9, 4}});
     }},
    {"erase_everything",
     [](editor& e) {
         e.controller.erase({{0, 0}, {29999, 12}});
     }},
    {"replace_in_place",
     [](editor& e) {
         const std::wstring text = L"QQ";
         e.m.replace({15000, 0}, text.data(), text.data() + text.size());
     }},
    {"replace_across_lines",
     [](editor& e) {
         e.controller.replace_directly({{10, 2}, {12, 1}}, L"one\ntwo");
     }},
    {"several_then_undo",
     [](editor& e) {
         e.controller.insert_at({3, 0}, std::wstring(L"a\nb"));
         e.controller.erase({{20, 0}, {25, 0}});
         e.controller.undo();
         e.controller.insert_at({29990, 5}, std::wstring(1, wchar_t(0x1F600)));
     }},
};

INSTANTIATE_TEST_SUITE_P(tmvc, changes_while_filling,
                         ::testing::Combine(::testing::ValuesIn(change_cases), ::testing::Values(30000, 200000)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + std::to_string(std::get<1>(info.param));
                         });

TEST_F(background_fill_test, a_view_that_goes_while_filling_leaves_nothing_behind)
{
    // At once, while the thread fills; and after the thread is done but
    // before its document was handed over (leaks show under the sanitizer).
    open(large_text());
    ASSERT_TRUE(view->filling());
    view.reset();
    open(large_text());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(view->filling());
    view.reset();
    // A turn for anything still posted to the views that went.
    QTest::qWait(50);
    EXPECT_EQ(filled, 0);
}

TEST_F(background_fill_test, the_threshold_counts_the_line_breaks)
{
    // Exactly as many units as are filled at once, line breaks included.
    const std::size_t units = mirror_type::background_fill_units;
    open({std::wstring(units / 2 - 1, L'a'), std::wstring(units / 2, L'b')});
    EXPECT_FALSE(view->filling());
    open({std::wstring(units / 2, L'a'), std::wstring(units / 2, L'b')});
    EXPECT_TRUE(view->filling());
    ASSERT_TRUE(wait_for_fill());
    EXPECT_TRUE(shows_model());
}

// ---- large edits of a shown text -------------------------------------------

class large_edit_test : public background_fill_test {
public:
    // A shown text of `count` lines of 20 units, filled in.
    void show_text(int count, position caret = {})
    {
        std::vector<std::wstring> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back(L"row " + std::to_wstring(100000 + i) + L" of the text");
        open(lines, caret);
        if (view->filling()) {
            ASSERT_TRUE(wait_for_fill());
        }
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        filled = 0;
        started = 0;
        view->fill_started().connect([this] { ++started; });
    }

    // More lines than the widget takes in at once.
    static std::wstring many_lines(const wchar_t* prefix, int count = 40000)
    {
        std::wstring text;
        for (int i = 0; i < count; ++i)
            text += prefix + std::to_wstring(i) + L"\n";
        return text;
    }

    void type(const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
            QApplication::sendEvent(view.get(), &press);
        }
    }

    // The edit is shown: at once, or once filled in; true when it was filled
    // in the background.
    ::testing::AssertionResult shown_after(const std::function<void()>& edit, bool* in_background = nullptr)
    {
        const int before = filled;
        edit();
        const bool background = view->filling();
        if (in_background)
            *in_background = background;
        if (background) {
            if (!view->isReadOnly())
                return ::testing::AssertionFailure() << "the widget takes keys while it fills";
            // A key meanwhile is refused: the model keeps its text.
            const std::wstring held = ed->m.text();
            type(QStringLiteral("zz"));
            if (ed->m.text() != held)
                return ::testing::AssertionFailure() << "a key changed the text while it filled";
            if (!QTest::qWaitFor([&] { return !view->filling(); }, 30000))
                return ::testing::AssertionFailure() << "the text was never filled in";
        }
        // Once for an insert or an erase, twice for a replace (an erase that
        // leaves little, then an insert).
        if (filled == before)
            return ::testing::AssertionFailure() << "not shown anew";
        if (view->isReadOnly())
            return ::testing::AssertionFailure() << "the widget stays read-only";
        return shows_model();
    }

    int started = 0;
};

TEST_F(large_edit_test, a_large_insert_is_filled_in_the_background_and_its_undo_and_redo_round_trip)
{
    show_text(30000, {29999, 22});
    const std::wstring original = ed->m.text();
    // Destroyed on another thread: heard there.
    std::atomic<bool> first_gone{false};
    QTextDocument* const first = view->document();
    QObject::connect(
        first, &QObject::destroyed, first, [&] { first_gone = true; }, Qt::DirectConnection);

    // The widget shows the text before the paste meanwhile.
    bool background = false;
    ASSERT_TRUE(shown_after(
        [&] {
            ed->controller.replace_selection(many_lines(L"pasted "));
            if (view->filling()) {
                EXPECT_EQ(view->toPlainText(), qt::native::to_widget_text(original));
            }
        },
        &background));
    EXPECT_TRUE(background);
    EXPECT_EQ(started, 1);
    const std::wstring pasted = ed->m.text();
    // The old document goes on a thread of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first_gone.load(); }, 10000));

    ASSERT_TRUE(shown_after([&] { ed->controller.undo(); }));
    EXPECT_EQ(ed->m.text(), original);
    ASSERT_TRUE(shown_after([&] { ed->controller.redo(); }));
    EXPECT_EQ(ed->m.text(), pasted);

    // Typing goes on at the caret, after the paste.
    type(QStringLiteral("ok"));
    EXPECT_TRUE(shows_model());
    EXPECT_EQ(ed->m.text(), pasted + L"ok");
}

TEST_F(large_edit_test, everything_deleted_is_shown_at_once_and_its_undo_fills_it_in_again)
{
    show_text(60000, {100, 2});
    const std::wstring original = ed->m.text();
    ed->controller.select_all();
    bool background = true;
    ASSERT_TRUE(shown_after([&] { ed->controller.erase_selection(); }, &background));
    EXPECT_FALSE(background) << "nothing is left to fill in";
    EXPECT_EQ(view->document()->characterCount(), 1);

    ASSERT_TRUE(shown_after([&] { ed->controller.undo(); }, &background));
    EXPECT_TRUE(background);
    EXPECT_EQ(ed->m.text(), original);
    ASSERT_TRUE(shown_after([&] { ed->controller.redo(); }));
    EXPECT_TRUE(ed->m.text().empty());
    ASSERT_TRUE(shown_after([&] { ed->controller.undo(); }));
    EXPECT_EQ(ed->m.text(), original);
}

// Each large edit of a shown text, and whether it is filled in the background.
struct large_edit_case {
    const char* name;
    std::function<void(editor&)> edit;
    bool background;
};

class large_edits : public large_edit_test, public ::testing::WithParamInterface<large_edit_case> {};

TEST_P(large_edits, show_the_model_s_text_once_done)
{
    show_text(40000, {20000, 3});
    bool background = false;
    ASSERT_TRUE(shown_after([&] { GetParam().edit(*ed); }, &background));
    EXPECT_EQ(background, GetParam().background);
    // Then small edits go into the shown document as before.
    const int shown = filled;
    ed->controller.insert_at({0, 0}, std::wstring(L"a\nb"));
    EXPECT_EQ(filled, shown);
    EXPECT_TRUE(shows_model());
}

const large_edit_case large_edit_cases[] = {
    {"a_paste_at_the_end",
     [](editor& e) {
         e.place(e.m.end_position());
         e.controller.replace_selection(large_edit_test::many_lines(L"end "));
     },
     true},
    {"a_paste_in_the_middle_of_a_line",
     [](editor& e) {
         e.controller.insert_at({20000, 2}, large_edit_test::many_lines(L"mid "));
     },
     true},
    {"one_long_line_pasted",
     [](editor& e) {
         std::wstring line;
         while (line.size() < 300000)
             line += L"words of one line ";
         e.controller.insert_at({5, 1}, line);
     },
     true},
    {"most_lines_erased",
     [](editor& e) {
         e.controller.erase({{10, 2}, {39990, 1}});
     },
     false},
    {"half_of_the_lines_erased",
     [](editor& e) {
         e.controller.erase({{0, 0}, {20000, 0}});
     },
     true},
    {"the_whole_text_replaced",
     [](editor& e) {
         e.controller.replace_unrecorded({{0, 0}, e.m.end_position()}, large_edit_test::many_lines(L"new "));
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(tmvc, large_edits, ::testing::ValuesIn(large_edit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(large_edit_test, edits_made_while_a_large_edit_fills_in_are_all_shown)
{
    show_text(30000, {3, 0});
    ed->controller.insert_at({3, 0}, many_lines(L"first "));
    ASSERT_TRUE(view->filling());
    // A small one, a large one and an undo, as an agent might make them.
    ed->controller.insert_at({0, 0}, std::wstring(L"x\n"));
    QApplication::processEvents();
    ed->controller.erase({{0, 0}, {35000, 0}});
    QApplication::processEvents();
    ed->controller.undo();
    ASSERT_TRUE(view->filling());
    ASSERT_TRUE(wait_for_fill());
    EXPECT_TRUE(shows_model());
    EXPECT_FALSE(view->isReadOnly());
}

TEST_F(large_edit_test, a_view_that_goes_while_a_large_edit_fills_in_leaves_nothing_behind)
{
    show_text(30000);
    ed->controller.insert_at({0, 0}, many_lines(L"gone "));
    ASSERT_TRUE(view->filling());
    view.reset();
    QTest::qWait(50);
    EXPECT_EQ(filled, 0);
}

} // namespace
} // namespace tmvc
