/*
 * Opens the account dialog over a scripted cloud and checks what its buttons send, report and
 * emit. A test fills the fields by object name and clicks a button. It then calls
 * support::deliver_events, because the cloud's answers and the sign-out request arrive only on a
 * later turn of the event loop. Results are read from three places: the calls logged in
 * app->cloud, the boxes recorded by the theme, and the signals that open() stores in the fixture.
 * Checks made between a click and deliver_events therefore see the dialog while it is still
 * waiting.
 */
#include "quobit/ui/acc/account_dialog.h"
#include "quobit/ui/acc/account_header.h"

#include "account_ui_app.h"
#include "support/ui/recording_ui_theme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using account_ui_test::account_ui_app;
using quobit::ui::acc::account_dialog;
using quobit::ui::acc::account_header;
using support::recording_ui_theme;

namespace {

// The fixture owns the app and the dialog, while the theme is only borrowed from install().
// Nothing is opened in SetUp, so a test can queue answers or choose a parent window first.
class account_dialog_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = &recording_ui_theme::install();
        app = std::make_unique<account_ui_app>();
        // The current name is the baseline for what counts as a change: with "Ann" left in the
        // name field OK sends no update_user_info.
        app->user_name = L"Ann";
        app->user_email = L"ann@example.com";
    }

    void TearDown() override
    {
        // The dialog was built on a reference to the app, so it goes first. Events still queued
        // are then delivered while the app exists, and only after that is the app destroyed.
        dialog.reset();
        support::deliver_events();
        app.reset();
    }

    // The handlers only append to the fixture's records, and open() clears neither of them. A test
    // that opens the dialog twice sees the results of both unless it clears them itself.
    void open(QWidget* parent = nullptr)
    {
        dialog = std::make_unique<account_dialog>(*app, parent);
        dialog->finished.connect([this](int result) { finished.push_back(result); });
        dialog->sign_out_requested.connect([this] { ++sign_out_requests; });
        dialog->show();
    }

    QLineEdit* field(const char* name) const { return dialog->widget()->findChild<QLineEdit*>(name); }

    // The click runs its handlers before it returns, so requests sent at once are already in
    // cloud.calls. Answers need a deliver_events afterwards.
    void press_ok() const { dialog->widget()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

    QPushButton* sign_out_button() const { return dialog->widget()->findChild<QPushButton*>("sign_out_button"); }

    // Besides collecting the texts, this checks the title and the missing parent of every recorded
    // box. These checks are not fatal, so the caller still gets the full list to compare.
    std::vector<QString> box_texts() const
    {
        std::vector<QString> texts;
        for (const auto& box : theme->boxes) {
            EXPECT_EQ(box.title, "Error");
            EXPECT_FALSE(box.had_parent);
            texts.push_back(box.text);
        }
        return texts;
    }

    recording_ui_theme* theme = nullptr;
    std::unique_ptr<account_ui_app> app;
    std::unique_ptr<account_dialog> dialog;
    // The results in the order they were emitted: 1 after a successful OK, 0 after Cancel. Keeping
    // a list instead of the last value also shows a dialog that finishes twice.
    std::vector<int> finished;
    int sign_out_requests = 0;
};

TEST_F(account_dialog_test, shows_the_user_sign_out_and_the_two_sections)
{
    open();
    EXPECT_EQ(dialog->widget()->windowTitle(), "Account Settings");
    EXPECT_EQ(field("name")->text(), "Ann");
    EXPECT_EQ(field("new_password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field("confirm")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field("new_password")->text().isEmpty());
    ASSERT_NE(sign_out_button(), nullptr);
    EXPECT_EQ(sign_out_button()->text(), "Sign Out");
    // A QDialog can press an auto-default button when Enter is typed in a field, which here would
    // sign the user out.
    EXPECT_FALSE(sign_out_button()->autoDefault());
    auto* header = dialog->widget()->findChild<account_header*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->findChild<QLabel*>("name")->text(), "Ann");
    EXPECT_EQ(header->findChild<QLabel*>("email")->text(), "ann@example.com");
    EXPECT_TRUE(header->findChild<QLabel*>("email")->font().bold());
    EXPECT_EQ(header->findChild<QLabel*>("provider")->text(), "(Signed in with email)");
}

TEST_F(account_dialog_test, the_header_leaves_out_an_empty_name_and_shows_text_as_typed)
{
    const account_header without_name(L"", L"x@example.com", nullptr);
    EXPECT_EQ(without_name.findChild<QLabel*>("name"), nullptr);
    // The search covers all descendants, so a count of two also rules out a blank label left where
    // the name would be.
    EXPECT_EQ(without_name.findChildren<QLabel*>().size(), 2);

    const account_header markup(L"<b>Bo</b>", L"bo@example.com", nullptr);
    // QLabel::text() returns the same string whether or not tags are rendered. Only the format
    // shows that the name appears literally, since the default AutoText would take this one for
    // rich text.
    EXPECT_EQ(markup.findChild<QLabel*>("name")->textFormat(), Qt::PlainText);
    EXPECT_EQ(markup.findChild<QLabel*>("name")->text(), "<b>Bo</b>");
}

// What OK does, from the fields and the service's answers.
TEST_F(account_dialog_test, ok_sends_the_changes_in_order_and_closes_only_when_all_succeeded)
{
    // Each row gives the field contents, the answers to queue and the expected outcome. An empty
    // answer list leaves the reply to the scripted cloud's default, which counts as success in
    // these rows. In an answer the error text comes first and the value second. The two sent lists
    // differ only when a second request waits for the first: for "Bo" with "pw", update_user_info
    // goes out at once and change_password follows after the name was accepted.
    const struct {
        const char* what;
        QString name, password, confirm;
        std::vector<quobit::async::async_result<quobit::net::cloud_client::user_info>> profile_answers;
        std::vector<quobit::async::async_result<bool>> password_answers;
        // Sent before any answer arrived, and in the end.
        std::vector<std::wstring> sent_at_once, sent;
        std::vector<QString> boxes;
        bool closed;
    } cases[] = {
        {"nothing changed", "Ann", "", "", {}, {}, {}, {}, {}, true},
        {"only the confirmation", "Ann", "", "x", {}, {}, {}, {}, {}, true},
        {"name with spaces",
         " Ann B ",
         "",
         "",
         {},
         {},
         {L"update_user_info [ Ann B ]"},
         {L"update_user_info [ Ann B ]"},
         {},
         true},
        {"emptied name", "", "", "", {}, {}, {L"update_user_info []"}, {L"update_user_info []"}, {}, true},
        {"name fails",
         "Bo",
         "",
         "",
         {{L"Name refused", {}}},
         {},
         {L"update_user_info [Bo]"},
         {L"update_user_info [Bo]"},
         {"Name refused"},
         false},
        {"password", "Ann", " pw ", " pw ", {}, {}, {L"change_password [ pw ]"}, {L"change_password [ pw ]"}, {}, true},
        {"password fails",
         "Ann",
         "pw",
         "pw",
         {},
         {{L"Too short", {}}},
         {L"change_password [pw]"},
         {L"change_password [pw]"},
         {"Too short"},
         false},
        {"name and password",
         "Bo",
         "pw",
         "pw",
         {},
         {},
         {L"update_user_info [Bo]"},
         {L"update_user_info [Bo]", L"change_password [pw]"},
         {},
         true},
        {"name fails before the password",
         "Bo",
         "pw",
         "pw",
         {{L"Name refused", {}}},
         {},
         {L"update_user_info [Bo]"},
         {L"update_user_info [Bo]"},
         {"Name refused"},
         false},
        {"password fails after the name",
         "Bo",
         "pw",
         "pw",
         {},
         {{L"Too short", {}}},
         {L"update_user_info [Bo]"},
         {L"update_user_info [Bo]", L"change_password [pw]"},
         {"Too short"},
         false},
        {"name and only the confirmation",
         "Bo",
         "",
         "pw",
         {},
         {},
         {L"update_user_info [Bo]"},
         {L"update_user_info [Bo]"},
         {},
         true},
        {"letter case differs", "Bo", "Secret", "secret", {}, {}, {}, {}, {"New passwords do not match."}, false},
        {"confirmation missing", "Ann", "pw", "", {}, {}, {}, {}, {"New passwords do not match."}, false},
    };
    for (const auto& c : cases) {
        // All rows share one app and one theme, so the records of the previous row are emptied
        // first. The answer queues are not emptied, so a row should queue only answers that its
        // own calls use up.
        app->cloud.calls.clear();
        theme->boxes.clear();
        finished.clear();
        open();
        for (const auto& answer : c.profile_answers)
            app->cloud.update_user_info_answers.push_back(answer);
        for (const auto& answer : c.password_answers)
            app->cloud.change_password_answers.push_back(answer);
        field("name")->setText(c.name);
        field("new_password")->setText(c.password);
        field("confirm")->setText(c.confirm);

        press_ok();
        // No event has been delivered yet, so this list shows that the password is held back until
        // the name's answer is in.
        EXPECT_EQ(app->cloud.calls, c.sent_at_once) << c.what;
        // The window is locked only while a request is under way. Rows that send nothing have
        // either closed or shown their box by now.
        if (!c.sent_at_once.empty()) {
            EXPECT_FALSE(dialog->widget()->isEnabled()) << c.what;
        }
        support::deliver_events();

        // On a mismatch nothing at all is sent: the row with "Secret" and "secret" also changes
        // the name to "Bo", and even that stays behind. A confirmation without a new password is
        // ignored, not treated as a mismatch.
        EXPECT_EQ(app->cloud.calls, c.sent) << c.what;
        EXPECT_EQ(box_texts(), c.boxes) << c.what;
        EXPECT_EQ(finished, c.closed ? std::vector<int>{1} : std::vector<int>{}) << c.what;
        EXPECT_EQ(dialog->widget()->isVisible(), !c.closed) << c.what;
        // The window must be usable again after a failure, so that the user can correct the input
        // and press OK once more. The field checks below make sure that nothing typed was lost or
        // trimmed.
        EXPECT_TRUE(dialog->widget()->isEnabled()) << c.what;
        EXPECT_EQ(field("name")->text(), c.name) << c.what;
        EXPECT_EQ(field("new_password")->text(), c.password) << c.what;
        EXPECT_EQ(field("confirm")->text(), c.confirm) << c.what;
        EXPECT_EQ(sign_out_requests, 0);
        dialog.reset();
        // An accepted rename can change the app's current name. Without this reset the next row's
        // "Ann" could count as a change and send an extra request.
        app->user_name = L"Ann";
    }
}

// The first OK renames successfully but fails on the password, which leaves the work half done.
// The second OK must compare with the name the service returned, not with the one shown when the
// dialog opened.
TEST_F(account_dialog_test, the_current_name_follows_the_service_so_a_retry_sends_only_the_password)
{
    open();
    quobit::net::cloud_client::user_info renamed;
    renamed.email = L"ann@example.com";
    renamed.name = L"Bo";
    app->cloud.update_user_info_answers.push_back({{}, renamed});
    app->cloud.change_password_answers.push_back({L"Too short", {}});
    field("name")->setText(" Bo");
    field("new_password")->setText("pw");
    field("confirm")->setText("pw");
    press_ok();
    support::deliver_events();
    EXPECT_EQ(app->user_name, L"Bo");
    ASSERT_EQ(box_texts(), std::vector<QString>{"Too short"});

    // The service trimmed the name: " Bo" still differs from its "Bo".
    field("name")->setText("Bo");
    // Only the calls of the second OK are of interest. The password fields still hold "pw" from
    // the first attempt.
    app->cloud.calls.clear();
    press_ok();
    support::deliver_events();
    EXPECT_EQ(app->cloud.calls, std::vector<std::wstring>{L"change_password [pw]"});
    // A single entry means that the failed first attempt did not finish the dialog.
    EXPECT_EQ(finished, std::vector<int>{1});
}

TEST_F(account_dialog_test, cancel_sends_nothing_and_destruction_drops_a_pending_answer)
{
    open();
    field("name")->setText("Bo");
    dialog->widget()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(finished, std::vector<int>{0});
    EXPECT_TRUE(app->cloud.calls.empty());
    dialog.reset();

    open();
    field("name")->setText("Bo");
    field("new_password")->setText("pw");
    field("confirm")->setText("pw");
    press_ok();
    // The rename is sent but unanswered at this point. Had the dialog lived on, the answer would
    // have led to change_password.
    dialog.reset();
    support::deliver_events();
    // The profile answer reached the account flow but not the dialog, which
    // would have gone on with the password.
    EXPECT_EQ(app->cloud.calls, std::vector<std::wstring>{L"update_user_info [Bo]"});
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(account_dialog_test, sign_out_is_requested_on_the_next_turn_and_changes_nothing_else)
{
    open();
    field("name")->setText("Bo");
    sign_out_button()->click();
    // The click only schedules the request, which lets a handler destroy the dialog without
    // pulling it from under the running click.
    EXPECT_EQ(sign_out_requests, 0);
    support::deliver_events();
    EXPECT_EQ(sign_out_requests, 1);
    EXPECT_TRUE(dialog->widget()->isVisible());
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(field("name")->text(), "Bo");
    EXPECT_TRUE(app->cloud.calls.empty());
}

TEST_F(account_dialog_test, a_sign_out_handler_may_destroy_the_parent_window_and_the_dialog)
{
    auto* main_window = new QWidget;
    main_window->show();
    open(main_window);
    // A QPointer turns null when its object is destroyed, so these can be tested after the handler
    // has deleted the window.
    QPointer<QWidget> window = dialog->widget();
    QPointer<QPushButton> button = sign_out_button();
    // The handler below deletes the dialog, so the fixture must give up ownership; otherwise
    // TearDown would delete it a second time.
    auto* released = dialog.release();
    int requests = 0;
    released->sign_out_requested.connect([&requests, main_window, released] {
        ++requests;
        // What the sign-out does: the main window goes, and with it the
        // dialog's window; then whoever holds the dialog lets it go.
        delete main_window;
        delete released;
    });
    // Nothing is destroyed while the click is delivered.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(window);
    EXPECT_EQ(requests, 0);
    // A second click before the first request runs finds the dialog gone.
    if (button)
        button->click();
    support::deliver_events();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(window);
}

TEST_F(account_dialog_test, a_sign_out_is_dropped_when_the_dialog_is_gone_by_its_turn)
{
    open();
    sign_out_button()->click();
    dialog.reset();
    support::deliver_events();
    EXPECT_EQ(sign_out_requests, 0);

    // Its window deleted by its parent, the dialog asks nothing either.
    auto* main_window = new QWidget;
    open(main_window);
    sign_out_button()->click();
    // This destroys the dialog's window, while the account_dialog object itself stays alive in the
    // fixture. The pending request must therefore depend on the window too, not just on the
    // object.
    delete main_window;
    support::deliver_events();
    EXPECT_EQ(sign_out_requests, 0);
}

} // namespace
