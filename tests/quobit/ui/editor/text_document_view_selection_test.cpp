// The selection that the editor shows is the one that Copy, Cut and Delete
// act on, whatever part of the program changes the text at, before or inside
// it: the agent's tools, a text action's answer, another edit.

#include "quobit/text/text_agent.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/qt_conversion.h"

#include "quobit/ui/editor/text_document_view_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

using tmvc::position;

// Selects part of a three-line text, lets the scripted agent or text action change that text, and
// compares the selection three ways: as the controller holds it, as the editor's own cursor shows
// it, and as Copy and Delete treat it. The fixture shows the view and gives the agent write access
// before a case runs. Scripted replies have to be queued before the message or action that uses
// them, and settle() then lets the change reach the model and the editor.
class shown_selection_test : public text_document_view_test {
protected:
    void SetUp() override
    {
        text_document_view_test::SetUp();
        make_view();
        view->show();
        view->resize(900, 400);
        // A fatal failure here keeps the test body from running, so no keys are sent to a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        agent().set_doc_access_mode(quobit::text::doc_access_mode::write);
    }

    // The agent's turn in which it calls `tool` with `arguments` (JSON).
    void agent_uses(const wchar_t* tool, const std::wstring& arguments)
    {
        // Two replies are queued for one turn: the first makes the tool call, the second ends the
        // turn with plain text.
        agent_script.reply_function_call("c1", tool, arguments);
        agent_script.reply_message(L"Done.");
        auto turn = agent().send_message(L"Please edit", [](const auto&) {});
        settle();
    }

    // What the editor shows selected, as the model's text.
    std::wstring shown_selected()
    {
        // Qt separates the blocks of a selection with U+2029 rather than a newline, so "yz\n"
        // arrives as "yz" and that separator; without the replacement no selection across lines
        // would match the model's text.
        QString shown = edit().textCursor().selectedText();
        shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return utf::to_wstring(shown);
    }
};

struct change_case {
    const char* name;
    // May lie after the caret; several cases differ only in that direction, and it can change the
    // result.
    position anchor;
    position caret;
    std::function<void()> change;
    // The text selected after the change.
    std::wstring selected;
};

TEST_F(shown_selection_test, the_selection_shown_is_the_one_copied_and_deleted_after_any_change)
{
    // Text inserted at an edge stays out of the selection: "a\nb" put at {0,1}, the anchor, still
    // leaves "yz\n" selected. An insertion at a caret that ends the selection, or one inside it,
    // leaves nothing selected.
    const std::vector<change_case> cases = {
        {"the agent inserts at the anchor after the caret",
         {1, 0},
         {0, 1},
         [this] { agent_uses(L"insert_text", L"{\"position\":{\"line\":1,\"column\":0},\"text\":\"a\\nb\"}"); },
         L"yz\n"},
        {"the agent inserts at the anchor before the caret",
         {0, 1},
         {1, 0},
         [this] { agent_uses(L"insert_text", L"{\"position\":{\"line\":0,\"column\":1},\"text\":\"a\\nb\"}"); },
         L"yz\n"},
        {"the agent inserts at the caret after the anchor",
         {0, 1},
         {1, 0},
         [this] { agent_uses(L"insert_text", L"{\"position\":{\"line\":1,\"column\":0},\"text\":\"c\"}"); },
         L""},
        {"the agent inserts at the caret before the anchor",
         {1, 0},
         {0, 1},
         [this] { agent_uses(L"insert_text", L"{\"position\":{\"line\":0,\"column\":1},\"text\":\"c\"}"); },
         L"yz\n"},
        {"the agent inserts inside",
         {0, 1},
         {1, 0},
         [this] { agent_uses(L"insert_text", L"{\"position\":{\"line\":0,\"column\":2},\"text\":\"c\"}"); },
         L""},
        {"the agent replaces around it",
         {1, 0},
         {0, 1},
         [this] {
             agent_uses(L"replace_text",
                        L"{\"range\":{\"start\":{\"line\":0,\"column\":0},\"end\":{\"line\":1,\"column\":1}},\"text\":"
                        L"\"R\\nS\"}");
         },
         L""},
        {"the agent deletes up to the anchor",
         {0, 3},
         {0, 1},
         [this] {
             // Removes "\nw" and joins the lines into "xyzv"; the anchor at {0,3} touches the
             // deleted range but "yz" stays selected.
             agent_uses(L"delete_text",
                        L"{\"range\":{\"start\":{\"line\":0,\"column\":3},\"end\":{\"line\":1,\"column\":1}}}");
         },
         L"yz"},
        {"a text action's answer at the anchor",
         {0, 2},
         {0, 0},
         [this] {
             // The action runs on "z"; meanwhile the user selects "xy",
             // whose anchor is where the answer goes.
             action_script.reply_text(L"Z!\nZ");
             text().selection.set_selection({0, 2}, {0, 3});
             agent().start_action(L"Upper case");
             text().selection.set_selection({0, 2}, {0, 0});
             // Settling only after the second selection lets the answer arrive while {0,2} is the
             // anchor.
             settle();
         },
         L"xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text().set_text(L"xyz\nwv\nend");
        text().selection.set_selection(c.anchor, c.caret);
        settle();
        c.change();
        settle();
        // Several cases expect the same selected text as before the change, so they would pass
        // even if the change had never happened.
        ASSERT_NE(text().get_text(), L"xyz\nwv\nend");
        EXPECT_EQ(text().get_text(text().controller.selection_range()), c.selected);
        EXPECT_EQ(shown_selected(), c.selected);
        EXPECT_TRUE(shows_text());
        QTest::keySequence(&edit(), QKeySequence::Copy);
        // For an empty selection this expects an empty clipboard, not the text copied in the case
        // before.
        EXPECT_EQ(utf::to_wstring(QApplication::clipboard()->text()), c.selected);
        // Delete takes away what was shown selected.
        std::wstring expected = text().get_text();
        const tmvc::range selected = text().controller.selection_range();
        // The length of the text before the selection turns its line and column into an offset. In
        // the first case that is "x", so 3 characters are erased from offset 1, leaving
        // "xa\nbwv\nend".
        const std::wstring before = text().get_text({{0, 0}, selected.start});
        expected.erase(before.size(), c.selected.size());
        QTest::keyClick(&edit(), Qt::Key_Delete);
        // With nothing selected, Delete acts on the text next to the caret, which `expected`
        // doesn't model.
        if (!c.selected.empty()) {
            EXPECT_EQ(text().get_text(), expected);
        }
        EXPECT_TRUE(shows_text());
    }
}

} // namespace
} // namespace quobit::ui::test
