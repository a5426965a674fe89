/*
 * Drives the text action dialogs against a scripted client and checks what each one sends, reports
 * and shows. A test opens a dialog through open(), presses its buttons with click(), and then
 * calls settle() to deliver the client's answers. Assertions placed before settle() therefore see
 * the request still running, and those after it see the result. An error queued in
 * client.action_errors comes back as a box recorded in theme->boxes, while the dialog's own
 * reports collect in outcomes. The last part destroys dialogs between request and answer and
 * expects silence.
 */
#include "quobit/ui/text_actions/action_edit_widget.h"
#include "quobit/ui/text_actions/actions_edit_dialog.h"
#include "quobit/ui/text_actions/actions_edit_widget.h"
#include "quobit/ui/text_actions/delete_action_dialog.h"
#include "quobit/ui/text_actions/edit_action_dialog.h"
#include "quobit/ui/text_actions/new_action_dialog.h"
#include "quobit/ui/text_actions/update_action_dialog.h"

#include "quobit/ui/text_actions/text_action_test_fixture.h"
#include "support/ui/dialog_buttons.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quobit::ui::test {
namespace {

using recording = support::recording_ui_theme;

// The dialog sits in this derived class, so it is destroyed before the list, client and queue of
// the base fixture, on which it is built.
class text_action_dialogs_test : public text_action_test {
protected:
    // The base step installs the recording theme, which has to be in place before a dialog can
    // show an error box.
    void SetUp() override
    {
        text_action_test::SetUp();
        // Just the first action has an icon and a shortcut. set_actions() also clears the recorded
        // requests, so tests count theirs from zero.
        set_actions({action_info(L"One", svg_icon(1), L"Ctrl+1"), action_info(L"Two"), action_info(L"Three")});
    }

    // Shows the dialog and notes what it reports.
    template <class D>
    D& open(std::unique_ptr<D> d)
    {
        // A second open() in the same test destroys the previous dialog here, while outcomes keeps
        // the earlier reports.
        opened = std::move(d);
        // Connected before show(), so that a dialog finishing while it is being shown is still
        // noted.
        opened->finished.connect([this](int accepted) { outcomes.push_back(accepted); });
        opened->show();
        // The cast holds because opened was just filled from a pointer to D. The reference is good
        // until the next open() or opened.reset().
        return static_cast<D&>(*opened);
    }

    // Gives null when the dialog has no such button, which the update test uses to show that Ok is
    // absent.
    QPushButton* button(QDialogButtonBox::StandardButton which) const { return support::dialog_button(*opened, which); }

    // A failing ASSERT leaves this helper but not the test that called it, so the test goes on
    // with the failure recorded.
    void click(QDialogButtonBox::StandardButton which) const
    {
        QPushButton* b = button(which);
        ASSERT_NE(b, nullptr);
        b->click();
    }

    // This and the next two helpers dereference opened, so they must not be called after
    // opened.reset().
    QString title() const { return opened->widget()->windowTitle(); }
    bool enabled() const { return opened->widget()->isEnabled(); }
    bool visible() const { return opened->widget()->isVisible(); }

    // The list keeps ownership; the dialogs get a borrowed pointer.
    quobit::text_action* action(int index) const { return list.get_actions().at(index).get(); }

    std::unique_ptr<dialog> opened;
    // One entry for each finished signal: 1 after a successful OK, 0 after Cancel. Empty means
    // that the dialog has not reported yet.
    std::vector<int> outcomes;
};

TEST_F(text_action_dialogs_test, edit_actions_ok_without_a_difference_sends_nothing_and_closes_at_once)
{
    auto& d = open(std::make_unique<actions_edit_dialog>(list, nullptr));
    EXPECT_EQ(title(), "Edit Actions");
    EXPECT_EQ(describe(d.get_editor()->get_actions()), describe(list));
    click(QDialogButtonBox::Ok);
    // Checked before settle(), which shows that closing did not wait for an answer.
    EXPECT_EQ(outcomes, std::vector<int>{1});
    EXPECT_FALSE(visible());
    // Gives a wrongly queued request or box the chance to turn up before the checks for emptiness.
    settle();
    EXPECT_TRUE(client.requests.empty());
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(text_action_dialogs_test, edit_actions_saves_a_new_order_as_one_batch)
{
    // Kept as strings, because the list itself changes when the batch is answered.
    const auto before = describe(list);
    auto& d = open(std::make_unique<actions_edit_dialog>(list, nullptr));
    // Row 2 is "Three"; moving it up once swaps it with "Two" and gives One, Three, Two.
    d.get_editor()->list()->setCurrentRow(2);
    trigger_command(*d.get_editor(), "Move Up");
    click(QDialogButtonBox::Ok);
    // The request is on its way but unanswered: the input is locked and nothing has been reported.
    EXPECT_FALSE(enabled());
    EXPECT_TRUE(outcomes.empty());
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].operation, "batch");
    std::vector<std::string> sent;
    for (const auto& record : client.requests[0].actions)
        sent.push_back(utf::to_qstring(record.name).toStdString());
    EXPECT_EQ(sent, (std::vector<std::string>{"One", "Three", "Two"}));

    settle();
    EXPECT_EQ(outcomes, std::vector<int>{1});
    // Whole records are compared, so prompt, icon and shortcut must have moved along with the
    // name.
    EXPECT_EQ(describe(list), (std::vector{before[0], before[2], before[1]}));
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(text_action_dialogs_test, edit_actions_failure_shows_one_error_box_without_parent_and_stays_open)
{
    const auto before = describe(list);
    auto& d = open(std::make_unique<actions_edit_dialog>(list, nullptr));
    d.get_editor()->list()->setCurrentRow(0);
    // The first line edit found is the name field of the selected row, so the key turns "One" into
    // "One!".
    QTest::keyClicks(d.get_editor()->findChild<QLineEdit*>(), "!");
    // One queued error fails one request, which is why the second OK further down succeeds without
    // more preparation.
    client.action_errors.push_back(L"Server says no");
    click(QDialogButtonBox::Ok);
    settle();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].kind, recording::box_kind::error);
    EXPECT_EQ(theme->boxes[0].title, "Error");
    EXPECT_EQ(theme->boxes[0].text, "Server says no");
    EXPECT_FALSE(theme->boxes[0].had_parent);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(visible());
    EXPECT_TRUE(enabled());
    // A refused batch must leave the local list as it was, not half changed.
    EXPECT_EQ(describe(list), before);

    // The input is still there: OK again saves it.
    click(QDialogButtonBox::Ok);
    settle();
    EXPECT_EQ(outcomes, std::vector<int>{1});
    EXPECT_EQ(list.get_actions()[0]->get_name(), L"One!");
}

TEST_F(text_action_dialogs_test, new_action_untouched_sends_an_empty_action_off_the_toolbar)
{
    auto& d = open(std::make_unique<new_action_dialog>(list, nullptr));
    EXPECT_EQ(title(), "New action");
    // Reads as empty name, empty prompt, no icon, empty shortcut and a cleared toolbar flag. The
    // action_info() helper differs here, since it sets that flag by default.
    EXPECT_EQ(describe(d.get_form()->get_action_info()), " |  | no icon |  | menu");
    click(QDialogButtonBox::Ok);
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].operation, "create");
    const auto& sent = client.requests[0].actions.at(0);
    EXPECT_TRUE(sent.name.empty());
    EXPECT_TRUE(sent.prompt.empty());
    EXPECT_EQ(sent.data, make_action_data({L"", L"", std::nullopt, L"", false}));
    settle();
    EXPECT_EQ(outcomes, std::vector<int>{1});
    // The three actions from SetUp plus the new one.
    EXPECT_EQ(list.get_actions().size(), 4u);
}

// Unlike the list editor, which skips the request when nothing differs, this dialog sends an
// update for an untouched form.
TEST_F(text_action_dialogs_test, edit_action_sends_the_form_for_the_action_even_unchanged)
{
    quobit::text_action* edited = action(0);
    const int id = edited->get_id();
    auto& d = open(std::make_unique<edit_action_dialog>(list, edited, nullptr));
    EXPECT_EQ(title(), "Edit action");
    EXPECT_EQ(describe(d.get_form()->get_action_info()), describe(info_of(*edited)));
    click(QDialogButtonBox::Ok);
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].operation, "update");
    EXPECT_EQ(client.requests[0].id, id);
    settle();
    EXPECT_EQ(outcomes, std::vector<int>{1});

    // A changed name goes to the same action.
    auto& again = open(std::make_unique<edit_action_dialog>(list, edited, nullptr));
    // setText() replaces the whole content, so the result is "Renamed" and not "OneRenamed".
    again.get_form()->findChild<QLineEdit*>()->setText("Renamed");
    click(QDialogButtonBox::Ok);
    settle();
    EXPECT_EQ(list.get_actions()[0]->get_name(), L"Renamed");
    // The same id shows that the action was updated in place and not replaced by a new one.
    EXPECT_EQ(list.get_actions()[0]->get_id(), id);
}

TEST_F(text_action_dialogs_test, a_failing_delete_keeps_the_question_open_and_enabled_after_one_error_box)
{
    // Replaces the three actions from SetUp. The quotes and outer spaces show that the name enters
    // the question unescaped and untrimmed.
    set_actions({action_info(L" He said \"hi\" "), action_info(L"Two")});
    open(std::make_unique<delete_action_dialog>(list, action(0), nullptr));
    EXPECT_EQ(title(), "Delete action");
    auto* question = opened->widget()->findChild<QLabel*>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Are you sure you want to delete action \" He said \"hi\" \"?");
    EXPECT_TRUE(question->wordWrap());

    client.action_errors.push_back(L"Action is locked");
    click(QDialogButtonBox::Ok);
    EXPECT_FALSE(enabled());
    settle();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].title, "Error");
    EXPECT_EQ(theme->boxes[0].text, "Action is locked");
    EXPECT_FALSE(theme->boxes[0].had_parent);
    EXPECT_TRUE(visible());
    EXPECT_TRUE(enabled());
    // The label is looked up again to show that the error did not alter or remove the question.
    EXPECT_EQ(opened->widget()->findChild<QLabel*>()->text(), question->text());
    EXPECT_EQ(list.get_actions().size(), 2u);
    EXPECT_TRUE(outcomes.empty());

    // The single queued error is used up, so the same dialog now completes the delete.
    click(QDialogButtonBox::Ok);
    settle();
    EXPECT_EQ(outcomes, std::vector<int>{1});
    // names() takes plain records, so the lambda first turns the list's action objects into them.
    EXPECT_EQ(names([&] {
                  std::vector<quobit::text_action_info> infos;
                  for (const auto& a : list.get_actions())
                      infos.push_back(info_of(*a));
                  return infos;
              }()),
              std::vector<std::string>{"Two"});
}

TEST_F(text_action_dialogs_test, update_starts_at_once_and_closes_on_success)
{
    quobit::text_action* hidden = action(0);
    auto info = info_of(*hidden);
    // The action is on the toolbar at first; the changed copy is what the dialog is to save.
    info.display_in_toolbar = false;
    open(std::make_unique<update_action_dialog>(list, hidden, info, nullptr));
    EXPECT_EQ(title(), "Update action");
    ASSERT_NE(opened->widget()->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(opened->widget()->findChild<QLabel*>()->text(), "Updating action \"One\"...");
    EXPECT_EQ(button(QDialogButtonBox::Ok), nullptr);
    EXPECT_NE(button(QDialogButtonBox::Cancel), nullptr);
    // No button was pressed: opening the dialog was enough to send the request.
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].operation, "update");
    // The other dialogs lock themselves during a request, but here Cancel has to remain usable.
    EXPECT_TRUE(enabled());
    settle();
    EXPECT_EQ(outcomes, std::vector<int>{1});
    EXPECT_FALSE(list.get_actions()[0]->get_display_in_toolbar());
}

TEST_F(text_action_dialogs_test, a_failing_update_shows_the_error_over_the_open_dialog_until_cancel)
{
    // Queued before open(), because this dialog sends its request as soon as it is opened.
    client.action_errors.push_back(L"Offline");
    open(std::make_unique<update_action_dialog>(list, action(0), info_of(*action(0)), nullptr));
    settle();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].title, "Error");
    EXPECT_EQ(theme->boxes[0].text, "Offline");
    // The box belongs to the dialog here, whereas the edit and delete dialogs show theirs without
    // a parent.
    EXPECT_EQ(theme->boxes[0].parent.data(), opened->widget());
    EXPECT_TRUE(visible());
    EXPECT_TRUE(outcomes.empty());
    click(QDialogButtonBox::Cancel);
    // Cancel reports 0 right away, with no settle() in between.
    EXPECT_EQ(outcomes, std::vector<int>{0});
    EXPECT_EQ(client.requests.size(), 1u);
}

// Destroying a dialog while its request runs: no box, no report, no callback.
struct destroyed_case {
    // Becomes the last part of the test's name, so it has to consist of letters, digits and
    // underscores.
    const char* name;
    // A factory and not a finished dialog, because the list does not exist until the fixture of
    // the running test is built.
    std::function<std::unique_ptr<dialog>(quobit::text_action_list&)> make;
    // False for a dialog that sends its request on opening and has no Ok button to press.
    bool press_ok;
};

class destroyed_mid_request : public text_action_dialogs_test, public ::testing::WithParamInterface<destroyed_case> {};

TEST_P(destroyed_mid_request, shows_nothing_afterwards)
{
    open(GetParam().make(list));
    if (GetParam().press_ok)
        click(QDialogButtonBox::Ok);
    // Makes sure a request really is pending; otherwise the silence checked below would prove
    // nothing.
    ASSERT_EQ(client.requests.size(), 1u);
    client.action_errors.clear();
    // The answer is still queued at this point, so settle() delivers it after the dialog is gone.
    opened.reset();
    settle();
    EXPECT_TRUE(theme->boxes.empty());
    EXPECT_TRUE(outcomes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    dialogs, destroyed_mid_request,
    ::testing::Values(
        destroyed_case{"edit_actions",
                       [](quobit::text_action_list& l) {
                           auto d = std::make_unique<actions_edit_dialog>(l, nullptr);
                           // The list editor needs a difference before OK sends anything, so one
                           // row is removed first.
                           d->get_editor()->list()->setCurrentRow(1);
                           trigger_command(*d->get_editor(), "Remove");
                           return std::unique_ptr<dialog>(std::move(d));
                       },
                       true},
        destroyed_case{"new_action",
                       [](quobit::text_action_list& l) { return std::make_unique<new_action_dialog>(l, nullptr); },
                       true},
        destroyed_case{"edit_action",
                       [](quobit::text_action_list& l) {
                           return std::make_unique<edit_action_dialog>(l, l.get_actions()[0].get(), nullptr);
                       },
                       true},
        destroyed_case{"delete_action",
                       [](quobit::text_action_list& l) {
                           return std::make_unique<delete_action_dialog>(l, l.get_actions()[0].get(), nullptr);
                       },
                       true},
        destroyed_case{"update_action",
                       [](quobit::text_action_list& l) {
                           return std::make_unique<update_action_dialog>(l, l.get_actions()[0].get(),
                                                                         info_of(*l.get_actions()[0]), nullptr);
                       },
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(text_action_dialogs_test, a_failure_reported_after_destruction_reaches_nobody)
{
    // The counterpart to the cases above, where the late answer is a success: here it is an error
    // that would normally open a box.
    client.action_errors.push_back(L"Too late");
    open(std::make_unique<delete_action_dialog>(list, action(1), nullptr));
    click(QDialogButtonBox::Ok);
    opened.reset();
    settle();
    EXPECT_TRUE(theme->boxes.empty());
    // The refused delete removed nothing, so all three actions from SetUp remain.
    EXPECT_EQ(list.get_actions().size(), 3u);
}

} // namespace
} // namespace quobit::ui::test
