// The account flow with the real account windows over a scripted cloud: what
// the user sees from the start to the signed-in state, the way out through
// Exit, and back through Logout.

#include "quobit/ui/acc/login_page.h"

#include "account_ui_app.h"
#include "link_click.h"
#include "support/loop_exit_code.h"
#include "support/ui/recording_ui_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using account_ui_test::account_ui_app;
using account_ui_test::click_link;
using support::loop_exit_code;
using support::recording_ui_theme;
using me_result = quobit::net::cloud_client::try_get_me_result;

namespace {

// Builds the service's answer for one account state. In these tests 0 leads to the signed-in
// state, 1 to the sign-in window and 2 to the verification window. User data is filled in only for
// 0.
me_result me_with_status(int status)
{
    me_result result;
    result.status = status;
    if (status == 0) {
        result.user.email = L"ann@example.com";
        result.user.name = L"Ann";
    }
    return result;
}

// Tests queue the cloud's answers, start with restore_login() and look windows up by kind, because
// the flow replaces its windows as it goes and a pointer kept from an earlier step may be stale.
class account_flow_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = &recording_ui_theme::install();
        app = std::make_unique<account_ui_app>();
    }

    void TearDown() override
    {
        // The app goes first here, so whatever is still queued is delivered with no app left to
        // act on.
        app.reset();
        support::deliver_events();
    }

    // The child of the window of `kind`; in the sign-in window, of its sign-in page.
    template <class T>
    T* in(const std::string& kind, const char* name) const
    {
        // The sign-in window stacks several pages, so the search is narrowed to the sign-in page
        // to avoid a child of the same name on another one. A miss is reported with kind and name,
        // but null is still returned and callers use it unchecked.
        QWidget* window = app->live_window(kind);
        if (window && kind == "login")
            window = window->findChild<quobit::ui::acc::login_page*>();
        EXPECT_NE(window, nullptr) << kind;
        T* found = window ? window->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << kind << " " << name;
        return found;
    }

    // Covers windows that are already closed as well, in the order of their making, whereas
    // live_kinds() shows just those still open. Short-lived windows can be checked only this way.
    std::vector<std::string> kinds_made() const
    {
        std::vector<std::string> kinds;
        for (const auto& window : app->windows)
            kinds.push_back(window.kind);
        return kinds;
    }

    std::vector<QString> boxes() const
    {
        std::vector<QString> result;
        for (const auto& box : theme->boxes)
            result.push_back(box.title + " | " + box.text);
        return result;
    }

    recording_ui_theme* theme = nullptr;
    std::unique_ptr<account_ui_app> app;
};

TEST_F(account_flow_test, splash_then_sign_in_with_a_failure_then_verification_with_a_failure_then_signed_in)
{
    // Holding the first answer keeps the splash open long enough to be examined; otherwise
    // deliver_events would run straight on to the next window.
    app->cloud.held.insert("try_get_me");
    // One answer for each time the flow asks: at the start, after the accepted sign-in and after
    // the accepted code. The login answer without error text but with an empty optional stands for
    // refused credentials, as opposed to a failed request.
    app->cloud.try_get_me_answers = {{{}, me_with_status(1)}, {{}, me_with_status(2)}, {{}, me_with_status(0)}};
    app->cloud.login_answers = {{{}, std::optional<std::wstring>()}, {{}, std::wstring(L"key-1")}};
    app->cloud.verify_answers = {{L"Wrong code", {}}, {{}, true}};

    app->restore_login();
    support::deliver_events();
    ASSERT_EQ(app->live_kinds(), std::vector<std::string>{"loading"});
    EXPECT_TRUE(app->live_window("loading")->isVisible());

    app->cloud.release("try_get_me");
    support::deliver_events();
    ASSERT_EQ(app->live_kinds(), std::vector<std::string>{"login"});
    QWidget* login = app->live_window("login");
    EXPECT_TRUE(login->isVisible());
    auto* page = login->findChild<quobit::ui::acc::login_page*>();
    ASSERT_EQ(login->findChild<QStackedWidget*>()->currentWidget(), page);

    // The leading space is deliberate input: the checks below expect it unchanged in the field, in
    // the login call, in the settings and in the credentials.
    QTest::keyClicks(in<QLineEdit>("login", "email"), " ann@example.com");
    QTest::keyClicks(in<QLineEdit>("login", "password"), "wrong");
    in<QPushButton>("login", "sign_in_button")->click();
    // Checked before events are delivered, while the request is still unanswered, so that a second
    // sign-in cannot be started meanwhile.
    EXPECT_FALSE(in<QLineEdit>("login", "email")->isEnabled());
    EXPECT_FALSE(in<QPushButton>("login", "sign_in_button")->isEnabled());
    support::deliver_events();
    EXPECT_EQ(boxes(), std::vector<QString>{"Login Error | Invalid user email or password."});
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(in<QPushButton>("login", "sign_in_button")->isEnabled());
    EXPECT_EQ(in<QLineEdit>("login", "email")->text(), " ann@example.com");

    // setText replaces the rejected password, where keyClicks would type into what is already
    // there.
    in<QLineEdit>("login", "password")->setText("right");
    in<QPushButton>("login", "sign_in_button")->click();
    support::deliver_events();
    ASSERT_EQ(app->live_kinds(), std::vector<std::string>{"verification"});
    EXPECT_EQ(app->settings.get<std::wstring>("user", std::wstring()), L" ann@example.com");
    EXPECT_EQ(app->credentials.entries[L" ann@example.com"], L"key-1");

    QWidget* verification = app->live_window("verification");
    QTest::keyClicks(in<QLineEdit>("verification", "code"), "123");
    in<QPushButton>("verification", "submit_button")->click();
    EXPECT_FALSE(verification->isEnabled());
    support::deliver_events();
    // The box of the failed sign-in is still in the list, so only the newest one is compared.
    EXPECT_EQ(boxes().back(), "Email Verification Failed | Email verification failed: Wrong code");
    EXPECT_TRUE(verification->isEnabled());
    EXPECT_EQ(in<QLineEdit>("verification", "code")->text(), "123");

    // The same code is submitted again and takes the second queued answer, which accepts it.
    in<QPushButton>("verification", "submit_button")->click();
    support::deliver_events();
    EXPECT_TRUE(app->live_kinds().empty());
    EXPECT_EQ(app->events, std::vector<std::string>{"complete_login"});
    // The address now comes from the service's answer and so lacks the space that was typed.
    EXPECT_EQ(app->user_email, L"ann@example.com");
    // A loading window appears for each of the three try_get_me calls, including the two that
    // follow a sign-in and a verification.
    EXPECT_EQ(kinds_made(), (std::vector<std::string>{"loading", "login", "loading", "verification", "loading"}));
    EXPECT_EQ(app->cloud.calls,
              (std::vector<std::wstring>{L"try_get_me", L"login [ ann@example.com] [wrong]",
                                         L"login [ ann@example.com] [right]", L"try_get_me", L"verify_email [123]",
                                         L"verify_email [123]", L"try_get_me"}));
    EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(account_flow_test, logout_on_the_verification_window_signs_out_and_opens_the_sign_in_window)
{
    app->cloud.try_get_me_answers = {{{}, me_with_status(2)}};
    app->restore_login();
    support::deliver_events();
    ASSERT_EQ(app->live_kinds(), std::vector<std::string>{"verification"});
    // A half-typed code must not be submitted on the way out, and the list of calls below has no
    // verify_email.
    QTest::keyClicks(in<QLineEdit>("verification", "code"), "1");
    EXPECT_TRUE(click_link(in<QLabel>("verification", "logout_link")));
    support::deliver_events();
    EXPECT_EQ(app->live_kinds(), std::vector<std::string>{"login"});
    // The logout window exists only while the service is asked to sign out. It is gone by the time
    // the events are delivered, so it shows up in this list but not among the live windows.
    EXPECT_EQ(kinds_made(), (std::vector<std::string>{"loading", "verification", "logout", "login"}));
    EXPECT_EQ(app->events, std::vector<std::string>{"close_session"});
    EXPECT_EQ(app->cloud.calls, (std::vector<std::wstring>{L"try_get_me", L"logout"}));
}

TEST_F(account_flow_test, exit_on_the_splash_ends_the_program_while_the_service_is_asked)
{
    // The answer is never released, so Exit has to work with the request still open.
    app->cloud.held.insert("try_get_me");
    app->restore_login();
    support::deliver_events();
    ASSERT_EQ(app->live_kinds(), std::vector<std::string>{"loading"});
    // Quitting a Qt application has no effect before its event loop runs, so the click is passed
    // to loop_exit_code as a lambda instead of being made directly.
    EXPECT_EQ(loop_exit_code([this] { EXPECT_TRUE(click_link(in<QLabel>("loading", "exit_link"))); }), 0);
}

TEST_F(account_flow_test, exit_on_the_sign_in_page_ends_the_program)
{
    app->cloud.try_get_me_answers = {{{}, me_with_status(1)}};
    app->restore_login();
    support::deliver_events();
    ASSERT_EQ(app->live_kinds(), std::vector<std::string>{"login"});
    EXPECT_EQ(loop_exit_code([this] { EXPECT_TRUE(click_link(in<QLabel>("login", "exit_link"))); }), 0);
}

TEST_F(account_flow_test, exit_on_the_sign_in_page_ends_the_program_while_the_sign_in_waits)
{
    app->cloud.try_get_me_answers = {{{}, me_with_status(1)}};
    // Only the sign-in answer is held back; try_get_me is answered as usual and brings up the
    // sign-in window.
    app->cloud.held.insert("login");
    app->restore_login();
    support::deliver_events();
    ASSERT_EQ(app->live_kinds(), std::vector<std::string>{"login"});
    QTest::keyClicks(in<QLineEdit>("login", "email"), "ann@example.com");
    QTest::keyClicks(in<QLineEdit>("login", "password"), "pw");
    in<QPushButton>("login", "sign_in_button")->click();
    support::deliver_events();
    // Confirms that the sign-in request really went out and is waiting, without which this would
    // repeat the plain exit test.
    ASSERT_EQ(app->cloud.calls, (std::vector<std::wstring>{L"try_get_me", L"login [ann@example.com] [pw]"}));
    // The email field and the button are disabled during a sign-in, but the exit link must still
    // react.
    EXPECT_EQ(loop_exit_code([this] { EXPECT_TRUE(click_link(in<QLabel>("login", "exit_link"))); }), 0);
    // Leaving during the wait is not a failed sign-in, so no error box may appear.
    EXPECT_TRUE(boxes().empty());
}

} // namespace
