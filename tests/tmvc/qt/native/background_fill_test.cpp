// A large text goes into the widget from a thread of its own: the widget
// waits read-only and empty, every change of the model made meanwhile is in
// the document it is handed, and a view that goes away meanwhile takes the
// thread and the half-filled document with it.

#include "tmvc/qt/native/text_view_impl.h"

#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/text_model_test_util.h"
#include "utf/qt_conversion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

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

} // namespace
} // namespace tmvc
