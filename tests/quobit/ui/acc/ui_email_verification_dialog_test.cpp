/*
 * Drives the email verification window as a user would and records what it asks for. The fixture
 * turns the window's signals into texts in `requests` and result codes in `finished`, and the
 * tests compare these after typing, clicking links or pressing keys. The central rule is that a
 * request disables the whole window before it goes out, and that an answer method such as
 * `on_resend_completed` must be called before the next one can be made. The last tests cover the
 * ways of closing.
 */
#include "quobit/ui/acc/ui_email_verification_dialog.h"

#include "link_click.h"
#include "support/ui/recording_ui_theme.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using account_ui_test::click_link;
using quobit::ui::acc::ui_email_verification_dialog;

namespace {

class ui_email_verification_dialog_test : public ::testing::Test {
protected:
    // The signals are connected before the window is shown, so nothing it emits is missed.
    // Children are found by object name, and one missing name stops the test here, before any null
    // pointer is used.
    void SetUp() override
    {
        theme = &support::recording_ui_theme::install();
        window = std::make_unique<ui_email_verification_dialog>(nullptr);
        // Each request notes whether the window was already disabled when it arrived.
        const auto note = [this, raw = window.get()](std::wstring what) {
            // Uses the captured raw pointer, not the `window` member, because one test releases
            // that member and still triggers requests. A request sent while the window is enabled
            // gets a suffix, which makes the comparison with the expected text fail.
            requests.push_back(what + (raw->widget()->isEnabled() ? L" (enabled)" : L""));
        };
        window->verify_requested.connect([note](const std::wstring& code) { note(L"verify [" + code + L"]"); });
        window->resend_requested.connect([note] { note(L"resend"); });
        window->cancel_requested.connect([note] { note(L"cancel"); });
        window->finished.connect([this](int result) { finished.push_back(result); });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        code = window->widget()->findChild<QLineEdit*>("code");
        submit = window->widget()->findChild<QPushButton*>("submit_button");
        resend = window->widget()->findChild<QLabel*>("resend_link");
        logout = window->widget()->findChild<QLabel*>("logout_link");
        ASSERT_TRUE(code && submit && resend && logout);
    }

    void TearDown() override
    {
        // Does nothing when a test has already released the window. Events are delivered
        // afterwards to finish what its destruction left pending.
        window.reset();
        support::deliver_events();
    }

    support::recording_ui_theme* theme = nullptr;
    std::unique_ptr<ui_email_verification_dialog> window;
    QLineEdit* code = nullptr;
    QPushButton* submit = nullptr;
    QLabel* resend = nullptr;
    QLabel* logout = nullptr;
    std::vector<std::wstring> requests;
    std::vector<int> finished;
};

TEST_F(ui_email_verification_dialog_test, submit_is_enabled_by_any_code_and_return_does_nothing_without_one)
{
    EXPECT_EQ(window->widget()->windowTitle(), "Email verification");
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_TRUE(submit->isDefault());
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_TRUE(requests.empty());
    // A single space counts as a code: the field is not trimmed before deciding whether Submit is
    // enabled.
    QTest::keyClicks(code, " ");
    EXPECT_TRUE(submit->isEnabled());
    code->clear();
    EXPECT_FALSE(submit->isEnabled());
}

TEST_F(ui_email_verification_dialog_test, every_request_disables_the_whole_window_before_it_goes_out)
{
    // Each case pairs a user action with the answer that ends its request. Logout has no answer of
    // its own here, so `on_resend_completed` serves to enable the window again for the next round.
    const struct {
        const char* action;
        std::function<void()> act;
        std::function<void(ui_email_verification_dialog&)> answer;
        std::wstring expected;
    } cases[] = {
        {"submit", [this] { submit->click(); }, [](auto& w) { w.on_verification_failed(); }, L"verify [ 12 34 ]"},
        {"return", [this] { QTest::keyClick(code, Qt::Key_Return); }, [](auto& w) { w.on_verification_failed(); },
         L"verify [ 12 34 ]"},
        {"resend", [this] { EXPECT_TRUE(click_link(resend)); }, [](auto& w) { w.on_resend_completed(); }, L"resend"},
        {"logout", [this] { EXPECT_TRUE(click_link(logout)); }, [](auto& w) { w.on_resend_completed(); }, L"cancel"},
    };
    // Typed once for all four cases, so the text has to survive every answer. The outer and inner
    // spaces must reach the request unchanged, as in "verify [ 12 34 ]".
    QTest::keyClicks(code, " 12 34 ");
    for (const auto& c : cases) {
        requests.clear();
        c.act();
        // Comparing the whole list proves both that exactly one request went out and that the
        // window was disabled by then.
        EXPECT_EQ(requests, std::vector<std::wstring>{c.expected}) << c.action;
        EXPECT_FALSE(window->widget()->isEnabled()) << c.action;

        // Nothing more can be asked while the request runs, Logout included.
        submit->click();
        QTest::keyClick(code, Qt::Key_Return);
        // click_link tries points along the whole label, so false means that no link reacted
        // anywhere on its middle line.
        EXPECT_FALSE(click_link(resend)) << c.action;
        EXPECT_FALSE(click_link(logout)) << c.action;
        EXPECT_EQ(requests.size(), 1u) << c.action;

        // The failure answer enables the window again with the code kept.
        c.answer(*window);
        EXPECT_TRUE(window->widget()->isEnabled()) << c.action;
        EXPECT_EQ(code->text(), " 12 34 ") << c.action;
        EXPECT_TRUE(submit->isEnabled()) << c.action;
    }
    // The failure answers come without a message box from this window, and none of the actions
    // finishes the dialog.
    EXPECT_TRUE(theme->boxes.empty());
    EXPECT_TRUE(finished.empty());
}

TEST_F(ui_email_verification_dialog_test, resend_and_logout_work_without_a_code)
{
    EXPECT_TRUE(click_link(resend));
    // Without this answer the window would stay disabled and the Logout click below would reach
    // nothing.
    window->on_resend_completed();
    EXPECT_TRUE(click_link(logout));
    EXPECT_EQ(requests, (std::vector<std::wstring>{L"resend", L"cancel"}));
}

TEST_F(ui_email_verification_dialog_test, closing_by_the_title_bar_hides_the_window_and_tells_nobody)
{
    QTest::keyClicks(code, "1");
    // Unlike Logout, closing sends no cancel request; the only trace is one `finished` with result
    // 0. The window is hidden but not destroyed, so its widget can still be queried.
    window->widget()->close();
    EXPECT_FALSE(window->widget()->isVisible());
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(finished, std::vector<int>{0});
}

// Escape would otherwise hide the program's only window and so end it.
TEST_F(ui_email_verification_dialog_test, escape_leaves_the_window_open_with_the_code)
{
    QTest::keyClicks(code, "123");
    QTest::keyClick(code, Qt::Key_Escape);
    // Sent to the window as well as to the field, since a key press may be handled by either.
    // Delivering the events afterwards brings out a close that was merely postponed.
    QTest::keyClick(window->widget(), Qt::Key_Escape);
    support::deliver_events();
    EXPECT_TRUE(window->widget()->isVisible());
    EXPECT_EQ(code->text(), "123");
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(finished.empty());
}

TEST_F(ui_email_verification_dialog_test, close_inside_the_logout_request_destroys_the_window_only_later)
{
    QPointer<QWidget> widget = window->widget();
    // Taken out of the unique_ptr because `close` leads to the window's destruction, and TearDown
    // must not delete it again.
    auto* released = window.release();
    released->cancel_requested.connect([released] { released->close(); });
    // The handler closes the window while the label is still processing the mouse release. The
    // widget therefore has to be alive right after the click and may go only when the pending
    // events are delivered.
    EXPECT_TRUE(click_link(logout));
    EXPECT_TRUE(widget);
    support::deliver_events();
    EXPECT_FALSE(widget);
}

} // namespace
