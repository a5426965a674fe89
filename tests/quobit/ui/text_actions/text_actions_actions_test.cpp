/*
 * Checks how the text action list becomes menu and toolbar entries, and what those entries do when
 * they are triggered. A test usually fills the list with set_actions(), builds the object under
 * test with make_commands(), and then picks a document and a selection, since both decide whether
 * an action may run. Changes to the list go through the scripted client, so entries are rebuilt
 * when settle() delivers the answer. The fixture counts those rebuilds and the text actions
 * started in the document. A derived fixture repeats the idea for the rich context menu, whose
 * entries are widgets owned by the menu, and two tests at the end save screenshots.
 */
#include "quobit/ui/text_actions/text_actions_actions.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/session/document_manager.h"
#include "quobit/text/text_action.h"
#include "quobit/ui/text_actions/actions_edit_dialog.h"
#include "quobit/ui/text_actions/default_text_actions.h"
#include "quobit/ui/text_actions/text_action_menu_widget.h"
#include "quobit/ui/text_actions/text_document_context_menu.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/steady_toolbar_buttons.h"

#include "quobit/ui/text_actions/text_action_test_fixture.h"
#include "support/ai_text_parts.h"
#include "support/build_tree_paths.h"
#include "support/chosen_document_manager.h"
#include "support/fake_agent_impl.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_manager_ui.h"
#include "support/scripted_document_storage.h"
#include "support/ui/event_count.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

using support::chosen_document_manager;

// Runs `step` with the first popup menu that opens, then closes it.
void on_next_popup(std::function<void(QMenu&)> step)
{
    // Must be armed before the menu is opened. The tests read the results right after
    // show_action_context_menu() returns, so the step has to run from the event loop inside that
    // call. Whatever the step captures by reference must live until then.
    QTimer::singleShot(0, [step = std::move(step)] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without this check a missing menu would crash the run instead of failing the test.
        if (!popup) {
            ADD_FAILURE() << "no popup menu open";
            return;
        }
        step(*popup);
        // Triggering an entry from code does not close the menu, so it is closed here to let the
        // call that opened it return.
        popup->close();
    });
}

QAction* find_entry(const QWidget& menu, const QString& text)
{
    // Looks at the direct entries and returns the first match. Callers that trigger the result at
    // once rely on the entry being there.
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Separators become "|", so a single comparison covers order, grouping and labels.
std::vector<std::string> texts(const std::vector<QAction*>& actions)
{
    std::vector<std::string> result;
    for (QAction* a : actions)
        result.push_back(a->isSeparator() ? "|" : a->text().toStdString());
    return result;
}

// Works for menus and toolbars alike, since both keep their entries as widget actions.
std::vector<std::string> texts(const QWidget& holder)
{
    const QList<QAction*> actions = holder.actions();
    return texts(std::vector<QAction*>(actions.begin(), actions.end()));
}

// The top-level dialog window with that title that is shown, or null.
QWidget* shown_window(const QString& title)
{
    // Hidden windows are skipped, so null also covers a dialog that is closed but not yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// Accepts null and records a failure, so callers can pass the result of shown_window() directly.
// The assertions end this helper, not the calling test.
void click_button(QWidget* window, QDialogButtonBox::StandardButton which)
{
    ASSERT_NE(window, nullptr);
    auto* box = window->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
}

// For a look by eye: under the build tree's screenshots.
void save_screenshot(QWidget& widget, const char* name)
{
    // Saving does not create directories, so the path is made first.
    QDir().mkpath(support::screenshot_dir());
    const QString path = support::screenshot_dir() + "/" + name + ".png";
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
}

QImage image_of(const QIcon& icon)
{
    // One fixed size for every icon, so that two images can be compared pixel by pixel.
    return icon.pixmap(QSize(24, 24)).toImage();
}

// The ellipsis is the single character U+2026; three full stops would not match.
const std::string new_action_text = "New Action\u2026";
const std::string edit_actions_text = "Edit Actions\u2026";

// Adds a document, a document manager and the commands to the action list of the base fixture.
// Members that refer to others are declared after them, so they are also destroyed first.
class text_actions_actions_test : public text_action_test {
protected:
    void SetUp() override
    {
        text_action_test::SetUp();
        // The text has to be at least five characters long, because select_text() selects columns
        // 0 to 5, which is "Hello".
        auto parts = support::make_ai_text_parts(L"Hello text actions", agent_script, queue);
        doc = std::make_unique<quobit::file_ai_text_document>(std::filesystem::path(), L"Untitled-0", queue,
                                                              std::move(parts.text), std::move(parts.agent),
                                                              std::vector<net::cloud_client::chat_message>{});
        // The document announces each popup it gets; counting those of the text action type tells
        // how often an action really started.
        popup_connection = text().popup_added.connect([this](quobit::text::text_popup* p) {
            if (dynamic_cast<quobit::text::text_action*>(p))
                ++started;
        });
    }

    void TearDown() override
    {
        // The commands go while the list, the manager and the document still exist. The events
        // delivered afterwards carry out deletions that were posted.
        commands.reset();
        support::deliver_events();
    }

    // Called after set_actions(), so that filling the list is not counted as a rebuild.
    void make_commands()
    {
        commands = std::make_unique<text_actions_actions>(manager, list);
        commands->actions_changed.connect([this] { ++rebuilds; });
    }

    quobit::text::text_document& text() { return doc->get_text_document(); }

    // With false both ends are at column 0, which is a caret and not a selection.
    void select_text(bool some) { text().selection.set_selection({0, 0}, {0, some ? 5u : 0u}); }

    // Null means that the action has no toolbar entry, which the tests for hiding use as their
    // evidence.
    QAction* toolbar_entry(const std::string& name) const
    {
        for (QAction* a : commands->get_toolbar_actions())
            if (a->text().toStdString() == name)
                return a;
        return nullptr;
    }

    support::fake_agent_script agent_script;
    support::storage_script storage_script;
    // Built from the queue and settings of the base fixture, which are constructed before the
    // members here.
    support::scripted_document_list documents{queue, settings, storage_script};
    std::vector<std::wstring> manager_log;
    support::scripted_document_manager_ui manager_ui{manager_log};
    chosen_document_manager manager{documents, manager_ui};
    std::unique_ptr<quobit::file_ai_text_document> doc;
    // Disconnects itself, and is declared after the document so that it goes before the document
    // does.
    boost::signals2::scoped_connection popup_connection;
    // Stays null until make_commands(), so toolbar_entry() must not be called earlier.
    std::unique_ptr<text_actions_actions> commands;
    // Number of text action popups the document has received.
    int started = 0;
    // Number of actions_changed signals since make_commands().
    int rebuilds = 0;
};

TEST_F(text_actions_actions_test, an_empty_list_gives_the_three_fixed_entries_everywhere)
{
    // No set_actions() before this, so the list is empty and the separator is at index 0.
    make_commands();
    const std::vector<std::string> fixed = {"|", new_action_text, edit_actions_text};
    EXPECT_EQ(texts(commands->get_actions()), fixed);
    EXPECT_EQ(texts(commands->get_toolbar_actions()), fixed);
    EXPECT_EQ(commands->get_new_action(), commands->get_actions()[1]);
    EXPECT_EQ(commands->get_edit_actions_action(), commands->get_actions()[2]);

    QMenu menu;
    commands->add_actions(&menu, false, nullptr);
    EXPECT_EQ(texts(menu), fixed);
    QToolBar toolbar;
    commands->add_to_toolbar(&toolbar);
    EXPECT_EQ(texts(toolbar), fixed);
}

TEST_F(text_actions_actions_test, only_actions_with_icon_and_flag_go_to_the_toolbar)
{
    // One action for each combination of interest: icon and flag, icon without the flag, flag
    // without an icon. Just the first meets both conditions for the toolbar.
    set_actions({action_info(L"Both", svg_icon(1), L"Ctrl+Shift+B"), action_info(L"Icon only", svg_icon(2), L"", false),
                 action_info(L"Flag only")});
    make_commands();
    EXPECT_EQ(texts(commands->get_actions()),
              (std::vector<std::string>{"Both", "Icon only", "Flag only", "|", new_action_text, edit_actions_text}));
    EXPECT_EQ(texts(commands->get_toolbar_actions()),
              (std::vector<std::string>{"Both", "|", new_action_text, edit_actions_text}));
    // The fixed entries are the same objects in both.
    EXPECT_EQ(commands->get_toolbar_actions()[1], commands->get_actions()[3]);

    for (std::size_t i = 0; i < 3; ++i) {
        QAction* action = commands->get_actions()[i];
        // The id in data() links an entry back to its action in the list.
        EXPECT_EQ(action->data(), QVariant(list.get_actions()[i]->get_id()));
        EXPECT_FALSE(action->parent());
    }
    QAction* both = commands->get_actions()[0];
    EXPECT_EQ(both->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    // With this context the shortcut works when the focus is in a widget that holds the action or
    // in one of its children, not in the whole window.
    EXPECT_EQ(both->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_TRUE(commands->get_actions()[1]->shortcut().isEmpty());

    QToolBar toolbar;
    commands->add_to_toolbar(&toolbar);
    auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(both));
    ASSERT_NE(button, nullptr);
    // Equal minimum and maximum mean a fixed size, so a changed icon or text cannot resize the
    // button.
    EXPECT_EQ(button->minimumSize(), button->maximumSize());
}

TEST_F(text_actions_actions_test, toolbar_entries_look_disabled_without_a_selection_but_stay_enabled)
{
    set_actions({action_info(L"Both", svg_icon(1)), action_info(L"Icon only", svg_icon(2), L"", false)});
    const QIcon normal = text_action_icon(*list.get_actions()[0]->get_icon());
    // Qt's disabled rendering is wrapped in a new icon as its normal image. That is the look
    // expected from an entry that is greyed but still enabled.
    const QImage greyed = image_of(QIcon(normal.pixmap(QSize(24, 24), QIcon::Disabled, QIcon::Off)));
    make_commands();
    QAction* both = toolbar_entry("Both");
    ASSERT_NE(both, nullptr);
    QAction* menu_only = commands->get_actions()[1];

    // Checks one state completely: the reported selection, the toolbar entry that follows it and
    // the menu entry that does not.
    const auto expect_greyed = [&](bool greyed_now, const char* when) {
        EXPECT_EQ(commands->has_selection(), !greyed_now) << when;
        EXPECT_TRUE(both->isEnabled()) << when;
        EXPECT_EQ(both->toolTip(), greyed_now ? "Select text to run this action" : "Both") << when;
        EXPECT_EQ(image_of(both->icon()), greyed_now ? greyed : image_of(normal)) << when;
        // Outside the toolbar: its own icon and no tooltip of its own.
        EXPECT_EQ(image_of(menu_only->icon()), image_of(text_action_icon(*list.get_actions()[1]->get_icon()))) << when;
        EXPECT_EQ(menu_only->toolTip(), "Icon only") << when;
    };
    expect_greyed(true, "no document");
    manager.select(doc.get());
    expect_greyed(true, "nothing selected");
    select_text(true);
    expect_greyed(false, "text selected");
    select_text(false);
    expect_greyed(true, "selection collapsed");
    select_text(true);
    // The text is still selected in the document, but without a current document that selection no
    // longer counts.
    manager.select(nullptr);
    expect_greyed(true, "document deselected");
    // A selection in a document that is no longer followed changes nothing.
    select_text(false);
    select_text(true);
    expect_greyed(true, "old document selected");
}

TEST_F(text_actions_actions_test, moving_the_caret_without_a_selection_leaves_the_toolbar_entries_alone)
{
    // Every change of an entry lays out and repaints the toolbars that show
    // it, and the caret moves with every typed character.
    set_actions({action_info(L"Both", svg_icon(1))});
    make_commands();
    QAction* both = toolbar_entry("Both");
    ASSERT_NE(both, nullptr);
    manager.select(doc.get());
    // Set up after the document is chosen, so that a change caused by choosing it is not counted.
    QSignalSpy changes(both, &QAction::changed);
    // Both ends are the same column each time, so the caret moves while the selection stays empty.
    for (std::size_t column : {1u, 2u, 3u})
        text().selection.set_selection({0, column}, {0, column});
    EXPECT_EQ(changes.count(), 0);
    select_text(true);
    // Shows that the spy does see changes, which gives the zero above its meaning.
    EXPECT_GT(changes.count(), 0);
    EXPECT_EQ(both->toolTip(), "Both");
}

TEST_F(text_actions_actions_test, a_text_action_runs_only_on_a_selection)
{
    set_actions({action_info(L"Shout", svg_icon(1), L"Ctrl+H")});
    make_commands();
    QAction* shout = commands->get_actions()[0];
    // No document has been chosen at all yet, so this covers the case before the one with an empty
    // selection.
    shout->trigger();
    EXPECT_EQ(started, 0);

    // The shortcut, without a selection, inside a widget that holds the action.
    QWidget host;
    // The shortcut is bound to the widgets holding the action, so the host has to hold it, be
    // active and have the focus for the key to arrive.
    host.addAction(shout);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QApplication::setActiveWindow(&host);
    host.setFocus();
    manager.select(doc.get());
    QTest::keyClick(&host, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(started, 0);

    select_text(true);
    QTest::keyClick(&host, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(started, 1);
    // The running action took the selection over: the caret waits after it.
    shout->trigger();
    // The first run left no selection behind, so a second trigger without selecting again starts
    // nothing.
    EXPECT_EQ(started, 1);
    select_text(true);
    shout->trigger();
    EXPECT_EQ(started, 2);
}

TEST_F(text_actions_actions_test, menus_and_toolbars_refill_on_every_rebuild_without_duplicates)
{
    set_actions({action_info(L"One", svg_icon(1))});
    make_commands();
    QMenu menu;
    QToolBar toolbar;
    // Neither the menu nor the toolbar is cleared here. The exact lists below therefore show that
    // the commands take out their old entries themselves.
    const auto place = [&] {
        commands->add_actions(&menu, false, nullptr);
        commands->add_to_toolbar(&toolbar);
    };
    place();
    // Connected after the first filling, so from here on each rebuild fills both places again.
    commands->actions_changed.connect(place);

    list.add_action(action_info(L"Two", svg_icon(2)), {});
    settle();
    // The change shows up with the answer, and one change gives one rebuild.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"One", "Two", "|", new_action_text, edit_actions_text}));
    EXPECT_EQ(texts(toolbar), (std::vector<std::string>{"One", "Two", "|", new_action_text, edit_actions_text}));

    // Replaces the whole list with an action that has no icon, so the menu shows it and the
    // toolbar is left with the fixed entries.
    list.save_actions({action_info(L"Only")}, {});
    settle();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"Only", "|", new_action_text, edit_actions_text}));
    EXPECT_EQ(texts(toolbar), (std::vector<std::string>{"|", new_action_text, edit_actions_text}));
}

// Each change of the list fills the toolbars again; what keeps their buttons
// steady must not pile up on a toolbar with every change, and the newest
// buttons are as steady as the first ones were.
TEST_F(text_actions_actions_test, changing_the_list_again_and_again_leaves_one_filter_on_the_toolbar)
{
    set_actions({action_info(L"One", svg_icon(1))});
    make_commands();
    QMainWindow window;
    QToolBar* toolbar = window.addToolBar(QStringLiteral("Text Actions"));
    commands->add_to_toolbar(toolbar);
    commands->actions_changed.connect([&] { commands->add_to_toolbar(toolbar); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Looks through the direct children of the toolbar, where a filter added at each refill would
    // pile up.
    const auto filters = [toolbar] {
        const QObjectList children = toolbar->children();
        return std::count_if(children.begin(), children.end(),
                             [](QObject* child) { return dynamic_cast<steady_toolbar_buttons*>(child) != nullptr; });
    };
    ASSERT_EQ(filters(), 1);

    // Seeds 2 to 5 add four actions, which gives four rebuilds and, with "One", five entries
    // before the separator.
    for (int seed = 2; seed <= 5; ++seed) {
        list.add_action(action_info(L"Action " + std::to_wstring(seed), svg_icon(seed)), {});
        settle();
        EXPECT_EQ(filters(), 1) << "after adding action " << seed;
    }
    EXPECT_EQ(rebuilds, 4);
    EXPECT_EQ(texts(*toolbar),
              (std::vector<std::string>{"One", "Action 2", "Action 3", "Action 4", "Action 5", "|", new_action_text,
                                        edit_actions_text}));

    // The entries change their look with the selection and lay nothing out.
    manager.select(doc.get());
    // Layout requests left over from the rebuilds and from choosing the document are delivered
    // first, or they would be counted below.
    support::deliver_events();
    support::event_count requests(*toolbar, QEvent::LayoutRequest);
    // The document starts without a selection, so each of the three steps is a real change of
    // state.
    for (const bool some : {true, false, true}) {
        select_text(some);
        support::deliver_events();
    }
    EXPECT_EQ(requests.count, 0);
    // The newest entry shows its own name and not the hint to select text, so it did follow the
    // selection.
    EXPECT_EQ(toolbar_entry("Action 5")->toolTip(), "Action 5");
    save_screenshot(*toolbar, "text_actions_toolbar_after_rebuilds");
}

TEST_F(text_actions_actions_test, fixed_entries_and_untouched_actions_get_no_context_menu)
{
    set_actions({action_info(L"Both", svg_icon(1)), action_info(L"Flag only")});
    make_commands();
    int menus = 0;
    // Should a menu open anyway, this closes it so that the test goes on.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* popup = QApplication::activePopupWidget()) {
            ++menus;
            popup->close();
        }
    });
    // With an interval of zero the timer fires on each pass of the event loop, including one run
    // by a menu that blocks.
    guard.start(0);
    // Index 1 is the action without an icon, which is not on the toolbar, and index 2 is the
    // separator. The two fixed entries and null complete the cases.
    for (QAction* action : {commands->get_actions()[1], commands->get_actions()[2], commands->get_new_action(),
                            commands->get_edit_actions_action(), static_cast<QAction*>(nullptr)})
        commands->show_action_context_menu(action, QPoint(10, 10));
    // Also catches a menu that would open later from a posted event.
    support::deliver_events();
    EXPECT_EQ(menus, 0);
}

TEST_F(text_actions_actions_test, a_toolbar_entry_offers_edit_delete_and_hide)
{
    set_actions({action_info(L"Both", svg_icon(1))});
    make_commands();
    std::vector<std::string> entries;
    on_next_popup([&](QMenu& menu) { entries = texts(menu); });
    // Returns after the menu has closed, so entries is filled when the next line reads it.
    commands->show_action_context_menu(toolbar_entry("Both"), QPoint(10, 10));
    EXPECT_EQ(entries, (std::vector<std::string>{"Edit Action\u2026", "Delete Action", "Hide Action"}));

    on_next_popup([](QMenu& menu) { find_entry(menu, QString::fromUtf8("Edit Action…"))->trigger(); });
    // The edit dialog opened from the menu stays open after this call returns, which lets the test
    // look it up by title.
    commands->show_action_context_menu(toolbar_entry("Both"), QPoint(10, 10));
    QWidget* edit = shown_window("Edit action");
    ASSERT_NE(edit, nullptr);
    click_button(edit, QDialogButtonBox::Cancel);
    // Lets the closed dialog be deleted before the window is looked up again.
    support::deliver_events();
    EXPECT_EQ(shown_window("Edit action"), nullptr);
    EXPECT_TRUE(client.requests.empty());
}

TEST_F(text_actions_actions_test, hide_action_removes_the_toolbar_entry_once_the_update_is_saved)
{
    set_actions({action_info(L"Both", svg_icon(1), L"Ctrl+B"), action_info(L"Other", svg_icon(2))});
    make_commands();
    on_next_popup([](QMenu& menu) { find_entry(menu, "Hide Action")->trigger(); });
    commands->show_action_context_menu(toolbar_entry("Both"), QPoint(10, 10));
    ASSERT_NE(shown_window("Update action"), nullptr);
    // The update went out without a further click, since this dialog starts its work on opening.
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].operation, "update");
    EXPECT_EQ(client.requests[0].id, list.get_actions()[0]->get_id());
    // Still there while the update runs.
    EXPECT_NE(toolbar_entry("Both"), nullptr);

    settle();
    EXPECT_EQ(shown_window("Update action"), nullptr);
    EXPECT_EQ(toolbar_entry("Both"), nullptr);
    // Hiding affects the toolbar alone; the action remains in the full set that fills the menus.
    EXPECT_EQ(texts(commands->get_actions())[0], "Both");
    // The name, prompt, icon and shortcut must survive; the toolbar flag is the one difference.
    EXPECT_EQ(describe(info_of(*list.get_actions()[0])), describe(action_info(L"Both", svg_icon(1), L"Ctrl+B", false)));
}

TEST_F(text_actions_actions_test, a_failed_hide_keeps_the_entry_and_the_dialog_open)
{
    set_actions({action_info(L"Both", svg_icon(1))});
    make_commands();
    // Queued before the menu opens, because choosing the entry sends the update straight away.
    client.action_errors.push_back(L"No connection");
    on_next_popup([](QMenu& menu) { find_entry(menu, "Hide Action")->trigger(); });
    commands->show_action_context_menu(toolbar_entry("Both"), QPoint(10, 10));
    settle();
    EXPECT_NE(toolbar_entry("Both"), nullptr);
    // A refused update leaves the list unchanged, so there is no reason to rebuild.
    EXPECT_EQ(rebuilds, 0);
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].text, "No connection");
    EXPECT_NE(shown_window("Update action"), nullptr);
    // Destroying the commands destroys the dialog left open (checked by the sanitizers).
}

TEST_F(text_actions_actions_test, a_successful_delete_rebuilds_cleanly)
{
    set_actions({action_info(L"Gone", svg_icon(1)), action_info(L"Kept", svg_icon(2))});
    make_commands();
    QToolBar toolbar;
    commands->add_to_toolbar(&toolbar);
    // The toolbar drops and refills its entries from inside the signal, while the delete that
    // caused it is still being handled.
    commands->actions_changed.connect([&] {
        toolbar.clear();
        commands->add_to_toolbar(&toolbar);
    });
    on_next_popup([](QMenu& menu) { find_entry(menu, "Delete Action")->trigger(); });
    commands->show_action_context_menu(toolbar_entry("Gone"), QPoint(10, 10));
    click_button(shown_window("Delete action"), QDialogButtonBox::Ok);
    settle();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown_window("Delete action"), nullptr);
    EXPECT_EQ(texts(toolbar), (std::vector<std::string>{"Kept", "|", new_action_text, edit_actions_text}));
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].operation, "delete");
}

TEST_F(text_actions_actions_test, the_fixed_entries_open_their_dialogs_which_are_released_when_finished)
{
    make_commands();
    commands->get_new_action()->trigger();
    QWidget* created = shown_window("New action");
    ASSERT_NE(created, nullptr);
    // Turns null when the dialog's widget is destroyed, which tells a released dialog from one
    // that is merely hidden.
    QPointer<QWidget> watched(created);
    click_button(created, QDialogButtonBox::Cancel);
    // The widget is gone after the events are delivered, so the check must not come before this.
    support::deliver_events();
    EXPECT_TRUE(watched.isNull());

    commands->get_edit_actions_action()->trigger();
    QWidget* edit = shown_window("Edit Actions");
    ASSERT_NE(edit, nullptr);
    watched = edit;
    // Reset to Defaults on an empty list, then OK: one batch of the defaults.
    trigger_command(*edit, "Reset to Defaults");
    // The defaults differ from the empty list, so OK has something to send and the dialog closes
    // with the answer.
    click_button(edit, QDialogButtonBox::Ok);
    settle();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(describe(list), describe(default_text_actions()));
    // The three defaults appear on the toolbar, so each of them has an icon and the toolbar flag
    // set.
    EXPECT_EQ(texts(commands->get_toolbar_actions()),
              (std::vector<std::string>{"Check Grammar", "Improve Text", "Enrich Text", "|", new_action_text,
                                        edit_actions_text}));
}

TEST_F(text_actions_actions_test, dialogs_get_the_active_window_as_parent)
{
    make_commands();
    QMainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    // The test means nothing if the window did not become active, so it stops here in that case.
    ASSERT_EQ(QApplication::activeWindow(), &window);
    commands->get_new_action()->trigger();
    QWidget* created = nullptr;
    // Searching below the window proves the parent, which a search of the top-level windows would
    // not. isWindow() tells a dialog from an ordinary child widget.
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->isWindow() && w->windowTitle() == "New action")
            created = w;
    ASSERT_NE(created, nullptr);
    click_button(created, QDialogButtonBox::Cancel);
    support::deliver_events();
}

// ---------------------------------------------------------------------------
// The rich form in the text editor's context menu

class rich_menu_test : public text_actions_actions_test {
protected:
    // The document is chosen but nothing is selected. Tests that want entries able to run call
    // select_text(true) before filling the menu.
    void SetUp() override
    {
        text_actions_actions_test::SetUp();
        set_actions({action_info(L"Check Grammar", svg_icon(1), L"Ctrl+G"), action_info(L"Plain")});
        make_commands();
        manager.select(doc.get());
    }

    // Gives the entry widgets in menu order, one for each text action. The cast relies on the menu
    // holding no other kind of widget action.
    std::vector<text_action_menu_widget*> widgets() const
    {
        std::vector<text_action_menu_widget*> result;
        for (QAction* a : menu.actions())
            if (auto* w = qobject_cast<QWidgetAction*>(a))
                result.push_back(static_cast<text_action_menu_widget*>(w->defaultWidget()));
        return result;
    }

    void show_menu()
    {
        // popup() returns at once, so the tests can click on entries directly and need no timer as
        // with the toolbar's menu.
        menu.popup(QPoint(20, 20));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }

    // Outlives the commands, which TearDown() destroys first. That works because the entries
    // belong to the menu.
    text_document_context_menu menu;
};

TEST_F(rich_menu_test, lists_every_action_then_the_fixed_entries_all_owned_by_the_menu)
{
    commands->add_actions(&menu, true, doc.get());
    EXPECT_EQ(texts(menu),
              (std::vector<std::string>{"Check Grammar", "Plain", "|", new_action_text, edit_actions_text}));
    for (QAction* a : menu.actions()) {
        EXPECT_EQ(a->parent(), &menu) << a->text().toStdString();
        // The entries are separate objects from the shared ones, so the menu can delete its own
        // without touching the toolbar or other menus.
        EXPECT_EQ(std::count(commands->get_actions().begin(), commands->get_actions().end(), a), 0);
    }
    ASSERT_EQ(widgets().size(), 2u);
    EXPECT_EQ(menu.actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    // Without a selection the actions cannot run; the fixed entries can.
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_FALSE(widgets()[0]->isEnabled());
    // Index 2 is the separator, so 3 and 4 are the two fixed entries.
    EXPECT_TRUE(menu.actions()[3]->isEnabled());
    EXPECT_TRUE(menu.actions()[4]->isEnabled());
}

TEST_F(rich_menu_test, a_click_on_an_entry_runs_it_through_the_given_agent_and_closes_the_menu)
{
    select_text(true);
    commands->add_actions(&menu, true, doc.get());
    ASSERT_TRUE(menu.actions()[0]->isEnabled());
    show_menu();
    text_action_menu_widget* entry = widgets()[0];
    // A point 8 pixels from the left edge at half height, so that the click reaches the entry
    // itself.
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(8, entry->height() / 2));
    // The action starts during the click, without waiting for a delivery of events.
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(rich_menu_test, the_edit_and_delete_buttons_open_their_dialogs)
{
    select_text(true);
    commands->add_actions(&menu, true, doc.get());
    show_menu();
    widgets()[1]->get_edit_button()->click();
    EXPECT_FALSE(menu.isVisible());
    QWidget* edit = shown_window("Edit action");
    ASSERT_NE(edit, nullptr);
    click_button(edit, QDialogButtonBox::Cancel);

    // The same menu is shown again without being refilled, so its entries must have survived the
    // first closing.
    show_menu();
    widgets()[1]->get_delete_button()->click();
    QWidget* question = shown_window("Delete action");
    ASSERT_NE(question, nullptr);
    click_button(question, QDialogButtonBox::Ok);
    settle();
    EXPECT_EQ(list.get_actions().size(), 1u);
    // The text was selected and the entries could run, yet pressing their buttons started no
    // action.
    EXPECT_EQ(started, 0);
}

TEST_F(rich_menu_test, the_fixed_entries_close_the_menu_and_open_their_dialogs)
{
    // Nothing is selected here, which shows that the fixed entries do not depend on a selection.
    commands->add_actions(&menu, true, doc.get());
    struct entry_case {
        std::string entry;
        QString title;
    };
    for (const entry_case& c :
         {entry_case{new_action_text, "New action"}, entry_case{edit_actions_text, "Edit Actions"}}) {
        show_menu();
        find_entry(menu, QString::fromStdString(c.entry))->trigger();
        EXPECT_FALSE(menu.isVisible()) << c.entry;
        QWidget* opened = shown_window(c.title);
        ASSERT_NE(opened, nullptr) << c.entry;
        click_button(opened, QDialogButtonBox::Cancel);
        // Finishes the closing of this dialog before the menu is shown for the next case.
        support::deliver_events();
    }
    EXPECT_TRUE(client.requests.empty());
}

TEST_F(rich_menu_test, an_entry_whose_action_went_away_opens_nothing)
{
    select_text(true);
    commands->add_actions(&menu, true, doc.get());
    // Both actions are replaced while the menu keeps the entries made for them, as when the list
    // changes under an open menu.
    list.save_actions({action_info(L"Replacement")}, {});
    settle();
    // The buttons still exist and can be clicked, but the actions behind them can no longer be
    // found in the list.
    widgets()[0]->get_edit_button()->click();
    widgets()[1]->get_delete_button()->click();
    EXPECT_EQ(shown_window("Edit action"), nullptr);
    EXPECT_EQ(shown_window("Delete action"), nullptr);
}

// ---------------------------------------------------------------------------
// Screenshots, for a look by eye

TEST_F(text_actions_actions_test, screenshot_of_the_edit_actions_dialog)
{
    std::vector<quobit::text_action_info> infos = default_text_actions();
    // Adds a row without an icon and with a longer shortcut, so the picture shows more than the
    // defaults.
    infos.push_back(action_info(L"Summarise", std::nullopt, L"Ctrl+Shift+S"));
    set_actions(infos);
    // A local dialog, so it is destroyed at the end of the test, before the list it edits.
    actions_edit_dialog dialog(list, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.widget()));
    dialog.widget()->resize(720, 480);
    // Lets the new size reach the layout before the picture is taken.
    support::deliver_events();
    save_screenshot(*dialog.widget(), "edit_actions_dialog");
}

TEST_F(rich_menu_test, screenshot_of_the_context_menu)
{
    // Replaces the two actions from SetUp. The commands exist already, so they pick up the change
    // before the menu is filled.
    set_actions(default_text_actions());
    select_text(true);
    menu.addAction(image_icon("undo-16"), "Undo")->setShortcut(QKeySequence::Undo);
    menu.addAction(image_icon("cut-16"), "Cut")->setShortcut(QKeySequence::Cut);
    menu.addAction(image_icon("copy-16"), "Copy")->setShortcut(QKeySequence::Copy);
    menu.addSeparator();
    commands->add_actions(&menu, true, doc.get());
    show_menu();
    // The second entry under the mouse, highlighted as the menu would.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widgets()[1], &enter);
    support::deliver_events();
    // Three editing commands and a separator take indices 0 to 3, so the second text action is at
    // index 5.
    EXPECT_EQ(menu.activeAction(), menu.actions()[5]);
    save_screenshot(menu, "text_action_context_menu");
}

} // namespace
} // namespace quobit::ui::test
