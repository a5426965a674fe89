// The mirror of a text view whose document's layout places only the
// document's own blocks (a plain QTextEdit): the document holds the whole
// text, and every change of the model, of any size and made by anyone, is in
// it at once, the selection with it. (Under a layout that places every line
// of a text the document holds a window of the lines: see the page layout's
// tests.)

#include "tmvc/qt/native/text_view_impl.h"

#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/text_model_test_util.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tmvc {
namespace {

using test::editor;
using view_type = qt::native::text_view_impl<QTextEdit, test::model, simple_single_selection_model<test::model>,
                                             single_edit_controller<test::model>>;

// Lines of 12 units and a few long ones, with characters the widget shows
// otherwise (U+FDD0, a code point above U+FFFF).
std::vector<std::wstring> large_text(int count = 30000)
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(L"line " + std::to_wstring(100000 + i) + L"\u00e9");
    lines[7] = std::wstring(70000, L'x');
    lines[15000] = std::wstring(L"a\uFDD0b") + wchar_t(0x1F600) + L"c";
    return lines;
}

// More lines than a change goes into a window as it is.
std::wstring many_lines(const wchar_t* prefix, int count = 40000)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_wstring(i) + L"\n";
    return text;
}

class text_view_mirror_test : public ::testing::Test {
public:
    void open(const std::vector<std::wstring>& lines, position caret = {})
    {
        view.reset();
        ed = std::make_unique<editor>(lines);
        ed->place(caret);
        view = std::make_unique<view_type>(ed->m, ed->selection, ed->controller);
        view->resize(500, 300);
        view->init();
    }

    // The widget holds the model's text, as it shows it, one block per line,
    // and its cursor is the selection.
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

    void type(const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
            QApplication::sendEvent(view.get(), &press);
        }
    }

    std::unique_ptr<editor> ed;
    std::unique_ptr<view_type> view;
};

TEST_F(text_view_mirror_test, a_large_text_is_in_the_widget_at_once_with_its_selection)
{
    open(large_text(), {20000, 3});
    EXPECT_TRUE(shows_model());
    EXPECT_FALSE(view->isReadOnly());
    EXPECT_EQ(view->first_line(), 0u);
    EXPECT_EQ(view->end_line(), 30000u);
    type(QStringLiteral("ab"));
    EXPECT_EQ(ed->m.line_length(20000), 14u);
    EXPECT_TRUE(shows_model());
}

// Each change of a large text, small or large, by the controller or
// directly on the model.
struct change_case {
    const char* name;
    std::function<void(editor&)> change;
};

class changes : public text_view_mirror_test, public ::testing::WithParamInterface<change_case> {};

TEST_P(changes, are_in_the_widget_at_once_and_keys_go_on_after_them)
{
    open(large_text(), {29999, 2});
    GetParam().change(*ed);
    EXPECT_TRUE(shows_model());
    ed->place(ed->m.end_position());
    type(QStringLiteral("ok"));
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
    {"a_paste_at_the_end",
     [](editor& e) {
         e.place(e.m.end_position());
         e.controller.replace_selection(many_lines(L"end "));
     }},
    {"a_paste_in_the_middle_of_a_line",
     [](editor& e) {
         e.controller.insert_at({20000, 2}, many_lines(L"mid "));
     }},
    {"one_long_line_pasted",
     [](editor& e) {
         std::wstring line;
         while (line.size() < 300000)
             line += L"words of one line ";
         e.controller.insert_at({5, 1}, line);
     }},
    {"half_of_the_lines_erased",
     [](editor& e) {
         e.controller.erase({{0, 0}, {20000, 0}});
     }},
    {"the_whole_text_replaced",
     [](editor& e) {
         e.controller.replace_unrecorded({{0, 0}, e.m.end_position()}, many_lines(L"new "));
     }},
    {"several_then_undo_and_redo",
     [](editor& e) {
         e.controller.insert_at({3, 0}, std::wstring(L"a\nb"));
         e.controller.erase({{20, 0}, {25000, 0}});
         e.controller.undo();
         e.controller.insert_at({29990, 5}, std::wstring(1, wchar_t(0x1F600)));
         e.controller.undo();
         e.controller.redo();
     }},
};

INSTANTIATE_TEST_SUITE_P(tmvc, changes, ::testing::ValuesIn(change_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tmvc
