/*
 * Checks the editor for the whole list of text actions: rows on one side, the form for the current
 * row on the other, and a toolbar of commands. The editor is built from the saved actions and
 * works on copies, which get_actions() returns in row order. Edits in the form go to the current
 * row, and commands and edits are counted through the changed signal. Tests therefore fill the
 * saved list first, then call make_editor(), then act. The built-in actions and the registration
 * of the record type with Qt are covered as well.
 */
#include "quobit/ui/text_actions/actions_edit_widget.h"

#include "quobit/ui/text_actions/action_edit_widget.h"
#include "quobit/ui/text_actions/default_text_actions.h"
#include "quobit/ui/widgets/image_icon.h"

#include "quobit/ui/text_actions/text_action_test_fixture.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quobit::ui::test {
namespace {

// In the order the defaults are supplied, which the tests on adding them rely on.
const std::vector<std::string> built_in_names = {"Check Grammar", "Improve Text", "Enrich Text"};

TEST(default_text_actions_test, are_the_three_built_in_actions_with_their_resource_icons)
{
    const auto actions = default_text_actions();
    ASSERT_EQ(actions.size(), 3u);
    const char* icons[] = {"spell-check-blue", "edit-arrow-up-blue", "auto-awesome-blue"};
    const std::vector<std::string> expected = {
        "Check Grammar | Check grammar/spelling in text | svg:", "Improve Text | Improve text | svg:",
        "Enrich Text | Enrich text | svg:"};
    const std::wstring shortcuts[] = {L"Ctrl+G", L"Ctrl+I", L"Ctrl+E"};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // The description is compared just up to "svg:", since the icon data follows it; the icon
        // and the remaining fields are checked one by one below.
        EXPECT_EQ(describe(actions[i]).substr(0, expected[i].size()), expected[i]);
        EXPECT_EQ(actions[i].icon, load_image_icon_data(icons[i])) << icons[i];
        EXPECT_EQ(actions[i].shortcut, shortcuts[i]);
        EXPECT_TRUE(actions[i].display_in_toolbar);
    }
}

class actions_edit_widget_test : public text_action_test {
protected:
    // Call it after set_actions(): the editor receives the saved actions on construction, and the
    // count of changes begins here.
    void make_editor()
    {
        editor = std::make_unique<actions_edit_widget>(list.get_actions(), nullptr);
        editor->changed.connect([this] { ++changes; });
        form = editor->get_editor();
        ASSERT_NE(form, nullptr);
        // The commands are children of the toolbar, so any one of them leads to it. The cast gives
        // null if the parent is something else, and the assertion then stops the set-up.
        toolbar = qobject_cast<QToolBar*>(find_command(*editor, "Add")->parent());
        ASSERT_NE(toolbar, nullptr);
    }

    void trigger(const QString& text) { trigger_command(*editor, text); }

    // Reads the texts from the list widget itself, so a test can tell whether the visible row
    // follows the record that get_actions() returns.
    std::vector<std::string> row_names() const
    {
        std::vector<std::string> result;
        for (int row = 0; row < editor->list()->count(); ++row)
            result.push_back(editor->list()->item(row)->text().toStdString());
        return result;
    }

    int current_row() const { return editor->list()->currentRow(); }

    std::unique_ptr<actions_edit_widget> editor;
    action_edit_widget* form = nullptr;
    QToolBar* toolbar = nullptr;
    int changes = 0;
};

TEST(text_action_info_meta_type, is_known_by_its_name)
{
    EXPECT_EQ(QMetaType::fromType<quobit::text_action_info>().name(), QByteArray("quobit::text_action_info"));
    // A value of another type reads back as a default record.
    const auto read = QVariant(42).value<quobit::text_action_info>();
    EXPECT_EQ(describe(read), " |  | no icon |  | toolbar");
}

TEST_F(actions_edit_widget_test, an_empty_list_leaves_the_form_cleared_and_disabled)
{
    make_editor();
    EXPECT_TRUE(editor->get_actions().empty());
    // Without a row there is nothing the form could edit, so it stays disabled until a command
    // adds one.
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(describe(form->get_action_info()), " |  | no icon |  | menu");
    // Typing into the disabled form reaches no row.
    QTest::keyClicks(form->findChild<QLineEdit*>(), "x");
    EXPECT_TRUE(editor->get_actions().empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(actions_edit_widget_test, shows_copies_of_the_saved_actions_with_the_first_selected)
{
    set_actions({action_info(L"One", svg_icon(1), L"Ctrl+1"), action_info(L"Two", std::nullopt, L"", false)});
    make_editor();
    // Both sides are turned into text, which lets the editor's records be compared with the saved
    // action objects.
    EXPECT_EQ(describe(editor->get_actions()), describe(list));
    EXPECT_EQ(current_row(), 0);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(describe(form->get_action_info()), describe(info_of(*list.get_actions()[0])));
    EXPECT_EQ(editor->list()->iconSize(), QSize(24, 24));

    // A row without an icon still shows a 24 x 24 icon, fully transparent.
    const QIcon blank = editor->list()->item(1)->icon();
    ASSERT_FALSE(blank.isNull());
    // The pixel in the middle is tested: alpha 0 means nothing is drawn there. The test with an
    // uploaded icon looks at the same spot and expects the opposite.
    const QImage image = blank.pixmap(QSize(24, 24)).toImage();
    EXPECT_EQ(image.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(image.pixel(12, 12)), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(actions_edit_widget_test, reset_to_defaults_leaves_the_three_built_in_actions_once_each_press)
{
    set_actions({action_info(L"Mine")});
    make_editor();
    trigger("Reset to Defaults");
    EXPECT_EQ(changes, 1);
    trigger("Reset to Defaults");
    // The second press leaves the same three actions as the first but still counts as a change.
    EXPECT_EQ(changes, 2);
    // The action "Mine" is gone: the reset replaces the rows, where the command to add the
    // defaults keeps them.
    EXPECT_EQ(describe(editor->get_actions()), describe(default_text_actions()));
    EXPECT_EQ(current_row(), 0);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(describe(form->get_action_info()), describe(default_text_actions()[0]));
}

TEST_F(actions_edit_widget_test, add_default_actions_appends_them_again_on_every_press)
{
    set_actions({action_info(L"Mine")});
    make_editor();
    trigger("Add Default Actions");
    trigger("Add Default Actions");
    EXPECT_EQ(changes, 2);
    std::vector<std::string> expected = {"Mine"};
    // One own action and two rounds of three make seven rows; duplicates are kept, not merged.
    for (int round = 0; round < 2; ++round)
        expected.insert(expected.end(), built_in_names.begin(), built_in_names.end());
    EXPECT_EQ(names(editor->get_actions()), expected);
    // The selection stays on the row that was current, although rows were added below it.
    EXPECT_EQ(current_row(), 0);
}

TEST_F(actions_edit_widget_test, add_default_actions_on_an_empty_list_selects_the_first)
{
    make_editor();
    trigger("Add Default Actions");
    EXPECT_EQ(changes, 1);
    // An empty list has no current row, so here the command has to choose one; otherwise the form
    // would stay disabled beside a filled list.
    EXPECT_EQ(current_row(), 0);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->get_action_info().name, L"Check Grammar");
}

TEST_F(actions_edit_widget_test, add_appends_a_new_action_and_selects_it)
{
    set_actions({action_info(L"Mine")});
    make_editor();
    trigger("Add");
    EXPECT_EQ(changes, 1);
    // The new row goes to the end, index 1 after the single existing one, and the form switches to
    // it so that typing edits the new action.
    EXPECT_EQ(current_row(), 1);
    const auto info = form->get_action_info();
    EXPECT_EQ(info.name, L"New Action");
    EXPECT_EQ(info.prompt, L"New Action Prompt");
    EXPECT_EQ(info.icon, load_image_icon_data("action-filled-blue-16"));
    EXPECT_TRUE(info.shortcut.empty());
    EXPECT_TRUE(info.display_in_toolbar);
    // The record in the list must equal what the form shows right after adding, before anything
    // has been typed.
    EXPECT_EQ(describe(editor->get_actions()[1]), describe(info));
}

TEST_F(actions_edit_widget_test, typing_a_name_renames_the_selected_row_with_every_keystroke)
{
    set_actions({action_info(L"One"), action_info(L"Two")});
    make_editor();
    // The first row is current after construction, so without this the typing would rename "One".
    editor->list()->setCurrentRow(1);
    auto* name = form->findChild<QLineEdit*>();
    // The old name is selected so that the first key replaces it: "Two" becomes "Z", then "Zy".
    name->selectAll();
    QTest::keyClicks(name, "Z");
    EXPECT_EQ(row_names(), (std::vector<std::string>{"One", "Z"}));
    QTest::keyClicks(name, "y");
    EXPECT_EQ(row_names(), (std::vector<std::string>{"One", "Zy"}));
    // Two keystrokes give two changes; selecting another row and loading it into the form add
    // none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(names(editor->get_actions()), (std::vector<std::string>{"One", "Zy"}));
}

TEST_F(actions_edit_widget_test, an_uploaded_icon_shows_in_the_row_at_once)
{
    set_actions({action_info(L"Plain")});
    make_editor();
    QTemporaryDir dir;
    const QString path = dir.filePath("icon.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromBase64(QByteArray::fromStdString(svg_icon(1).get_base64())));
    // Closed before the button is pressed, so that the whole icon is on disk when the editor reads
    // the file.
    file.close();
    theme->open_file_answers.push_back(path);
    for (QToolButton* button : form->findChildren<QToolButton*>())
        if (button->toolTip() == QString::fromUtf8("Upload icon…"))
            button->click();
    support::deliver_events();
    EXPECT_EQ(changes, 1);
    const QImage shown = editor->list()->item(0)->icon().pixmap(QSize(24, 24)).toImage();
    // The centre of the row's icon is no longer transparent, so the list was redrawn without
    // choosing the row again.
    EXPECT_NE(qAlpha(shown.pixel(12, 12)), 0);
    // The record has to carry the icon too, not just the visible row.
    EXPECT_EQ(describe(editor->get_actions()),
              (std::vector<std::string>{describe(action_info(L"Plain", svg_icon(1)))}));
}

TEST_F(actions_edit_widget_test, moving_rows_keeps_the_records_in_the_new_order)
{
    set_actions({action_info(L"One", svg_icon(1), L"Ctrl+1"), action_info(L"Two"),
                 action_info(L"Three", svg_icon(2), L"", false)});
    make_editor();
    // A copy in the old order, taken before the moves, to pick the expected records from.
    const auto before = editor->get_actions();
    editor->list()->setCurrentRow(2);
    trigger("Move Up");
    // Works on the same action again, because the selection moves along with it: "Three" goes from
    // row 2 to 1 and then to 0.
    trigger("Move Up");
    EXPECT_EQ(changes, 2);
    // Whole records are compared, so an icon, shortcut or flag left behind at its old position
    // would show.
    EXPECT_EQ(describe(editor->get_actions()), describe(std::vector{before[2], before[0], before[1]}));
}

TEST_F(actions_edit_widget_test, dragging_a_row_changes_the_order_without_a_change_signal)
{
    set_actions({action_info(L"One"), action_info(L"Two"), action_info(L"Three")});
    make_editor();
    // What an internal drop does to the list's model.
    ASSERT_TRUE(editor->list()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
    EXPECT_EQ(names(editor->get_actions()), (std::vector<std::string>{"Two", "Three", "One"}));
    // Whoever needs the order after a drag has to ask get_actions(), which follows the rows as
    // they stand; waiting for the signal is not enough.
    EXPECT_EQ(changes, 0);
}

TEST_F(actions_edit_widget_test, the_default_commands_follow_the_list_commands)
{
    make_editor();
    std::vector<std::string> commands;
    // Entries without text, such as separators, are left out, so the comparison covers just the
    // named commands in their order.
    for (QAction* a : toolbar->actions())
        if (!a->text().isEmpty())
            commands.push_back(a->text().toStdString());
    EXPECT_EQ(commands,
              (std::vector<std::string>{"Add", "Remove", "Move Up", "Move Down", "Add Default Actions",
                                        "Reset to Defaults"}));
}

} // namespace
} // namespace quobit::ui::test
