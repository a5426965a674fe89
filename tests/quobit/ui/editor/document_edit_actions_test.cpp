/*
 * Drives the edit commands by triggering their actions, and looks at which are enabled and at what
 * they do to the text. A test chooses a document with `manager.select`, makes `actions` over the
 * manager, and changes the selection, the text or the clipboard without an editor in between.
 * `states` sums up the enabled commands in one short string to compare. While a document loads its
 * commands are offered but wait, so the tests of loading end it with `finish` or `fail` and then
 * look again.
 */
#include "quobit/ui/editor/document_edit_actions.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/ui/editor/loadable_document_widget.h"

#include "support/ai_text_parts.h"
#include "support/chosen_document_manager.h"
#include "support/fake_agent_impl.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_manager_ui.h"
#include "support/scripted_document_storage.h"
#include "support/scripted_documents.h"
#include "support/ui/recording_ui_theme.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

// Members are built in the order written and destroyed in reverse. The queue, the settings and the
// script come before the document list built on them, the manager after the list, and `actions`
// last, so the actions go first, while the manager and both documents still exist.
class document_edit_actions_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::recording_ui_theme::install();
        // The clipboard belongs to the whole application, so text left by an earlier test would
        // turn Paste on here.
        QGuiApplication::clipboard()->clear();
        first = make_document(L"Hello world\nsecond line", L"First");
        second = make_document(L"Other", L"Second");
    }

    std::unique_ptr<quobit::file_ai_text_document> make_document(const std::wstring& text, const std::wstring& name)
    {
        auto parts = support::make_ai_text_parts(text, agent_script, queue);
        return std::make_unique<quobit::file_ai_text_document>(std::filesystem::path(), name, queue,
                                                               std::move(parts.text), std::move(parts.agent),
                                                               std::vector<net::cloud_client::chat_message>{});
    }

    // "U R | X C P D | A": the enabled commands in upper case, the disabled in lower case.
    std::string states() const
    {
        // Each letter stands at the index of its entry, separators included, so the string must
        // keep the menu's order and length. With only Paste and Select All enabled, entries 5 and
        // 8 turn to capitals: "ur|xcPd|A".
        const char* letters = "ur|xcpd|a";
        std::string result;
        for (std::size_t i = 0; i < actions->get_actions().size(); ++i) {
            QAction* a = actions->get_actions()[i];
            result += a->isSeparator() ? '|' : a->isEnabled() ? char(std::toupper(letters[i])) : letters[i];
        }
        return result;
    }

    quobit::text::text_document& text(quobit::file_ai_text_document& doc) { return doc.get_text_document(); }

    support::manual_event_queue queue;
    quobit::test::in_memory_settings_storage settings;
    support::fake_agent_script agent_script;
    support::storage_script storage_script;
    support::scripted_document_list documents{queue, settings, storage_script};
    std::vector<std::wstring> manager_log;
    support::scripted_document_manager_ui manager_ui{manager_log};
    support::chosen_document_manager manager{documents, manager_ui};
    std::unique_ptr<quobit::file_ai_text_document> first;
    std::unique_ptr<quobit::file_ai_text_document> second;
    std::unique_ptr<document_edit_actions> actions;
};

TEST_F(document_edit_actions_test, nine_entries_in_menu_order)
{
    actions = std::make_unique<document_edit_actions>(manager);
    std::vector<std::string> texts;
    for (QAction* a : actions->get_actions())
        texts.push_back(a->isSeparator() ? "|" : a->text().toStdString());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Undo", "Redo", "|", "Cut", "Copy", "Paste", "Delete", "|", "Select All"}));
    for (QAction* a : actions->get_actions())
        EXPECT_TRUE(a->isSeparator() || !a->icon().isNull()) << a->text().toStdString();
}

TEST_F(document_edit_actions_test, enabled_states_follow_document_selection_clipboard_and_history)
{
    std::vector<std::wstring> other_log;
    support::document_script script{other_log};
    support::scripted_loadable_document loading{script, L"Loading", queue};
    actions = std::make_unique<document_edit_actions>(manager);

    struct step {
        const char* what;
        std::function<void()> act;
        std::string expected;
    };
    // The steps are one story: each starts from what those before it left, so they cannot be moved
    // or dropped on their own. The clipboard text of the second step is why Paste is on for the
    // loaded document two steps later, though nothing was copied from it.
    const std::vector<step> steps = {
        {"no document", [] {}, "ur|xcpd|a"},
        {"clipboard set without a document", [] { QGuiApplication::clipboard()->setText("clip"); }, "ur|xcpd|a"},
        // Offered, to be kept with the keys typed at its tab.
        {"a loading document", [&] { manager.select(&loading); }, "UR|XCPD|A"},
        {"a loaded document", [&] { manager.select(first.get()); }, "ur|xcPd|A"},
        {"clipboard cleared", [] { QGuiApplication::clipboard()->clear(); }, "ur|xcpd|A"},
        {"selection on",
         [&] {
             text(*first).selection.set_selection({0, 0}, {0, 5});
         },
         "ur|XCpD|A"},
        {"clipboard set", [] { QGuiApplication::clipboard()->setText("clip"); }, "ur|XCPD|A"},
        {"selection off",
         [&] {
             text(*first).selection.set_selection({0, 2}, {0, 2});
         },
         "ur|xcPd|A"},
        {"an edit", [&] { support::type_text(text(*first), L"x"); }, "Ur|xcPd|A"},
        {"undo", [&] { actions->undo_action()->trigger(); }, "uR|xcPd|A"},
        {"tab switch", [&] { manager.select(second.get()); }, "ur|xcPd|A"},
        {"back",
         [&] {
             // Set while the other tab is still chosen, so the states after the switch must be
             // read from the document then and not kept from before. Its Redo is back too, since
             // the history belongs to the document.
             text(*first).selection.set_selection({0, 0}, {0, 1});
             manager.select(first.get());
         },
         "uR|XCPD|A"},
        {"redo (the caret goes to the redone edit)", [&] { actions->redo_action()->trigger(); }, "Ur|xcPd|A"},
        {"its editor fills in a large text", [&] { text(*first).set_takes_input(false); }, "ur|xcpd|a"},
        {"a trigger meanwhile",
         [&] {
             // Neither command may act while input is refused. The next step shows it for Select
             // All: with input back, Cut is still off, so there is no selection.
             actions->select_all_action()->trigger();
             actions->paste_action()->trigger();
         },
         "ur|xcpd|a"},
        {"the editor takes input again", [&] { text(*first).set_takes_input(true); }, "Ur|xcPd|A"},
        {"no document again", [&] { manager.select(nullptr); }, "ur|xcpd|a"},
    };
    for (const step& s : steps) {
        s.act();
        EXPECT_EQ(states(), s.expected) << s.what;
    }
}

// While a document loads every command is offered (it waits at the tab);
// once loaded they follow its text, and a load that fails offers none.
TEST_F(document_edit_actions_test, a_document_that_ends_loading_offers_what_its_text_allows)
{
    std::vector<std::wstring> other_log;
    support::document_script script{other_log};
    const struct {
        const char* name;
        bool loads;
        std::string after;
    } cases[] = {
        {"loaded", true, "ur|xcpd|A"},
        {"failed", false, "ur|xcpd|a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::scripted_loadable_document loading{script, L"Loading", queue};
        // Chosen before the actions are made, so they must read the document they find at the
        // start and not only follow later changes.
        manager.select(&loading);
        actions = std::make_unique<document_edit_actions>(manager);
        EXPECT_EQ(states(), "UR|XCPD|A");
        if (c.loads)
            loading.finish(make_document(L"Loaded", L"Loading"));
        else
            loading.fail(L"gone");
        // No events are delivered in between: the states have to be right as soon as the load has
        // ended. Paste is off in both cases because `SetUp` cleared the clipboard.
        EXPECT_EQ(states(), c.after);
        // The document ends with this round of the loop, so first the manager lets go of it and
        // the actions are dropped.
        manager.select(nullptr);
        actions.reset();
    }
}

// A command chosen at a tab whose text loads waits in the tab's page behind
// the keys typed there and acts on that tab's text once it is there, also
// when another tab is selected by then.
TEST_F(document_edit_actions_test, a_command_chosen_at_a_loading_tab_acts_on_its_text_once_loaded)
{
    std::vector<std::wstring> other_log;
    support::document_script script{other_log};
    const struct {
        const char* name;
        bool other_tab_selected_when_loaded;
    } cases[] = {{"its tab still selected", false}, {"another tab selected by then", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::scripted_loadable_document loading{script, L"Loading", queue};
        // The page must exist before the commands are triggered, since it keeps them until the
        // text is there. A bare widget does for the editor, as only the text is looked at.
        loadable_document_widget page([](quobit::document&) -> QWidget* { return new QWidget; }, loading, nullptr);
        manager.select(&loading);
        actions = std::make_unique<document_edit_actions>(manager);
        QGuiApplication::clipboard()->setText("clip ");
        actions->select_all_action()->trigger();
        actions->paste_action()->trigger();
        EXPECT_EQ(text(*second).get_text(), L"Other");
        // With the other tab chosen, a command that looked up the current document only now would
        // change "Other".
        if (c.other_tab_selected_when_loaded)
            manager.select(second.get());
        auto loaded = make_document(L"Loaded", L"Loading");
        // Taken before the document is handed over, because `loaded` is empty after the move. The
        // text itself stays where it is, as only the pointer moves.
        quobit::text::text_document& loaded_text = text(*loaded);
        loading.finish(std::move(loaded));
        support::deliver_events();
        // The order shows in the result: Paste before Select All would have left "Loaded" in the
        // text.
        EXPECT_EQ(loaded_text.get_text(), L"clip ") << "Select All, then Paste over it";
        EXPECT_EQ(text(*second).get_text(), L"Other");
        manager.select(nullptr);
        actions.reset();
    }
}

TEST_F(document_edit_actions_test, the_commands_work_on_the_model)
{
    manager.select(first.get());
    actions = std::make_unique<document_edit_actions>(manager);
    auto& t = text(*first);

    t.selection.set_selection({0, 0}, {0, 6});
    actions->copy_action()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("Hello "));

    // The selection runs over the line break, so the cut joins the lines: "Hello " and " line"
    // meet, with two spaces between the words.
    t.selection.set_selection({0, 6}, {1, 6});
    actions->cut_action()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("world\nsecond"));
    EXPECT_EQ(t.get_text(), L"Hello  line");

    // Paste over a selection: erasing and inserting are two undo steps.
    QGuiApplication::clipboard()->setText("big");
    t.selection.set_selection({0, 7}, {0, 11});
    actions->paste_action()->trigger();
    EXPECT_EQ(t.get_text(), L"Hello  big");
    // The first undo takes back only "big", the second brings "line" back.
    actions->undo_action()->trigger();
    EXPECT_EQ(t.get_text(), L"Hello  ");
    actions->undo_action()->trigger();
    EXPECT_EQ(t.get_text(), L"Hello  line");

    t.selection.set_selection({0, 0}, {0, 6});
    actions->delete_action()->trigger();
    EXPECT_EQ(t.get_text(), L" line");
}

TEST_F(document_edit_actions_test, select_all_reaches_the_start_of_an_empty_last_line)
{
    auto doc = make_document(L"one\ntwo\n", L"Trailing");
    manager.select(doc.get());
    actions = std::make_unique<document_edit_actions>(manager);
    actions->select_all_action()->trigger();
    EXPECT_EQ(text(*doc).selection.anchor(), (tmvc::position{0, 0}));
    EXPECT_EQ(text(*doc).selection.caret(), (tmvc::position{2, 0}));
    // `doc` ends with this function, before the fixture's manager and actions do, so it must not
    // stay chosen.
    manager.select(nullptr);
}

} // namespace
} // namespace quobit::ui::test
