/*
 * Drives a shown sign-in window through its child widgets and checks which page is current, which
 * fields and buttons take input, which request signals go out and which message boxes come up. The
 * fixture builds the window on a recording theme and turns request signals into lines of text, so
 * that a test compares plain strings. Tests move between pages by clicking links, except to the
 * reset page, which they bring up by reporting a successful recovery. The service's answers are
 * played by calling the window's on_... methods directly, so a page that was submitted stays
 * waiting until the test itself answers.
 */
#include "quobit/ui/acc/google_button.h"
#include "quobit/ui/acc/login_page.h"
#include "quobit/ui/acc/password_edit.h"
#include "quobit/ui/acc/password_recovery_page.h"
#include "quobit/ui/acc/password_reset_page.h"
#include "quobit/ui/acc/register_page.h"
#include "quobit/ui/acc/ui_login_dialog.h"
#include "quobit/ui/widgets/image_icon.h"

#include "link_click.h"
#include "support/loop_exit_code.h"
#include "support/ui/recording_ui_theme.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using account_ui_test::click_link;
using quobit::ui::acc::ui_login_dialog;
using support::loop_exit_code;
using support::recording_ui_theme;

namespace {

// The order of the values is checked: the first test casts them to int and expects each page at
// that index of the stack, so recovery, the third value, must be at index 2.
enum class page_id { login, registration, recovery, reset };

// Gives the text that failure messages use for a page. The return after the switch is reached only
// by a value outside the enumerators.
const char* page_name(page_id p)
{
    switch (p) {
    case page_id::login:
        return "sign-in";
    case page_id::registration:
        return "registration";
    case page_id::recovery:
        return "recovery";
    case page_id::reset:
        return "reset";
    }
    return "?";
}

// A shown sign-in window whose four request signals are written to `requests`
// as text, one line per emission with its arguments in brackets.
class ui_login_dialog_test : public ::testing::Test {
protected:
    // The theme is installed before the window is built, and the slots are connected before it is
    // shown, so that nothing the window does from then on goes unrecorded.
    void SetUp() override
    {
        theme = &recording_ui_theme::install();
        window = std::make_unique<ui_login_dialog>(nullptr);
        window->login_requested.connect([this](const std::wstring& email, const std::wstring& password) {
            requests.push_back(L"login [" + email + L"] [" + password + L"]");
        });
        window->register_requested.connect([this](const std::wstring& email, const std::wstring& name,
                                                  const std::wstring& password, const std::wstring& invite_code) {
            requests.push_back(L"register [" + email + L"] [" + name + L"] [" + password + L"] [" + invite_code + L"]");
        });
        window->password_recovery_requested.connect(
            [this](const std::wstring& email) { requests.push_back(L"recovery [" + email + L"]"); });
        window->password_reset_requested.connect([this](const std::wstring& code, const std::wstring& password) {
            requests.push_back(L"reset [" + code + L"] [" + password + L"]");
        });
        // The result code of every finish is kept, so a test can tell "never finished" (an empty
        // list) from "finished once with 0".
        window->finished.connect([this](int result) { finished.push_back(result); });
        window->show();
        // Visibility and keyboard checks need a window that is really on the screen. As a fatal
        // failure in SetUp, a window that never gets there keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }

    void TearDown() override
    {
        // The window has to go while the fixture is still whole. Members are destroyed in reverse
        // order, so without this reset `finished` and `requests` would be gone before the window
        // whose slots write to them.
        window.reset();
        // Lets deletions that were put off to a later turn of the event loop happen now, and not
        // in the middle of the next test.
        support::deliver_events();
    }

    // Takes the first stacked widget found below the window, so it relies on the pages' stack
    // being that one.
    QStackedWidget* stack() const { return window->widget()->findChild<QStackedWidget*>(); }

    // Finds a page by its class and not by its place in the stack. The search covers hidden
    // children too, so it works for pages that are not current.
    QWidget* page_widget(page_id p) const
    {
        switch (p) {
        case page_id::login:
            return window->widget()->findChild<quobit::ui::acc::login_page*>();
        case page_id::registration:
            return window->widget()->findChild<quobit::ui::acc::register_page*>();
        case page_id::recovery:
            return window->widget()->findChild<quobit::ui::acc::password_recovery_page*>();
        case page_id::reset:
            return window->widget()->findChild<quobit::ui::acc::password_reset_page*>();
        }
        return nullptr;
    }

    QWidget* current() const { return stack()->currentWidget(); }

    // Whether the user can work on the page: its fields take input. (The
    // sign-in page itself stays enabled while it waits, for its Exit link.)
    bool usable(page_id p) const
    {
        // QWidget::isEnabled() is also false when a parent is disabled, so this one check covers
        // both ways a page can wait: its fields disabled one by one, or the page disabled as a
        // whole.
        for (QLineEdit* field : page_widget(p)->findChildren<QLineEdit*>())
            if (!field->isEnabled())
                return false;
        return true;
    }

    // The state a submission leaves the page in.
    void make_wait(page_id p) const
    {
        // Sets the waiting state without a submission, so nothing is added to `requests` and
        // several pages can wait at once. The sign-in page has its own call for it because it must
        // not be disabled as a whole.
        if (p == page_id::login)
            window->widget()->findChild<quobit::ui::acc::login_page*>()->set_busy(true);
        else
            page_widget(p)->setEnabled(false);
    }

    template <class T = QLineEdit>
    T* child(page_id p, const char* name) const
    {
        // The search starts at the page and not at the window, because names such as "email" and
        // "password" occur on several pages. A missing child is recorded as a failure and null is
        // returned, as the fatal ASSERT macros can't be used in a function that returns a value.
        T* found = page_widget(p)->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << page_name(p) << " " << name;
        return found;
    }

    QPushButton* button(page_id p) const
    {
        switch (p) {
        case page_id::login:
            return child<QPushButton>(p, "sign_in_button");
        case page_id::registration:
            return child<QPushButton>(p, "create_button");
        case page_id::recovery:
            return child<QPushButton>(p, "send_button");
        case page_id::reset:
            return child<QPushButton>(p, "reset_button");
        }
        return nullptr;
    }

    // Goes to `p` the way a user does.
    void go_to(page_id p)
    {
        // Every route starts at the sign-in page, so any other page is first left by its own back
        // link. Going from registration to registration therefore leads back to sign-in and then
        // forward again. The page being left must not be waiting, or its link can't be clicked.
        if (current() != page_widget(page_id::login)) {
            // A failed ASSERT returns from this function only; the calling test goes on.
            ASSERT_TRUE(click_link(child<QLabel>(page_of_current(), "back_link")));
        }
        if (p == page_id::registration) {
            ASSERT_TRUE(click_link(child<QLabel>(page_id::login, "register_link")));
        }
        if (p == page_id::recovery) {
            ASSERT_TRUE(click_link(child<QLabel>(page_id::login, "recovery_link")));
        }
        // The reset page is not reached by a link: the window shows it as its reaction to a
        // successful recovery answer.
        if (p == page_id::reset)
            window->on_password_recovery_completed(true);
        ASSERT_EQ(current(), page_widget(p)) << page_name(p);
    }

    // Tells which page's back link go_to has to click. The last return is reached only when the
    // current widget is none of the four pages.
    page_id page_of_current() const
    {
        for (page_id p : {page_id::login, page_id::registration, page_id::recovery, page_id::reset})
            if (current() == page_widget(p))
                return p;
        return page_id::login;
    }

    // Replaces the field's text by key events, one per character, so the page reacts as it does to
    // a user's typing. Clearing first lets a test type into the same field in several rounds
    // without the texts adding up.
    static void type(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    // Refers to the theme that SetUp installed; the fixture doesn't delete it. Its `boxes` show
    // which message boxes the window asked for.
    recording_ui_theme* theme = nullptr;
    // Owned by the fixture, except in the test of close(), which releases it because the window
    // then deletes itself.
    std::unique_ptr<ui_login_dialog> window;
    std::vector<std::wstring> requests;
    std::vector<int> finished;
};

// A page and the names of the fields that must all hold text before the page's button is enabled.
struct field_rule {
    page_id page;
    std::vector<const char*> fields;
};

// A field that becomes required on a page belongs in this table; the test of the buttons walks
// through it and finds the fields by these names.
const field_rule field_rules[] = {
    {page_id::login, {"email", "password"}},
    {page_id::registration, {"email", "name", "password", "confirm_password", "invite_code"}},
    {page_id::recovery, {"email"}},
    {page_id::reset, {"code", "password", "confirm_password"}},
};

TEST_F(ui_login_dialog_test, opens_on_the_enabled_sign_in_page_with_every_button_disabled)
{
    EXPECT_EQ(window->widget()->windowTitle(), "Login");
    EXPECT_EQ(current(), page_widget(page_id::login));
    EXPECT_EQ(stack()->count(), 4);
    for (page_id p : {page_id::login, page_id::registration, page_id::recovery, page_id::reset}) {
        EXPECT_EQ(stack()->indexOf(page_widget(p)), static_cast<int>(p)) << page_name(p);
        // With a null ancestor, isEnabledTo() looks for an explicit disabling of the widget or of
        // any of its parents, which gives a clear answer for the pages that are not current as
        // well.
        EXPECT_TRUE(page_widget(p)->isEnabledTo(nullptr)) << page_name(p);
        EXPECT_FALSE(button(p)->isEnabledTo(nullptr)) << page_name(p);
        EXPECT_TRUE(button(p)->isDefault()) << page_name(p);
    }
}

TEST_F(ui_login_dialog_test, each_button_is_enabled_exactly_while_every_field_of_its_page_holds_something)
{
    // After all fields are filled, they are emptied and refilled one at a time. Exactly one field
    // is empty at each negative check, so a failure names the field the button overlooked;
    // registration goes through five such rounds.
    for (const auto& rule : field_rules) {
        go_to(rule.page);
        // A single space counts as content.
        for (const char* name : rule.fields)
            type(child(rule.page, name), " ");
        EXPECT_TRUE(button(rule.page)->isEnabled()) << page_name(rule.page);
        for (const char* name : rule.fields) {
            child(rule.page, name)->clear();
            EXPECT_FALSE(button(rule.page)->isEnabled()) << page_name(rule.page) << " without " << name;
            type(child(rule.page, name), " ");
            EXPECT_TRUE(button(rule.page)->isEnabled()) << page_name(rule.page) << " with " << name;
        }
    }
}

TEST_F(ui_login_dialog_test, a_submission_sends_the_fields_as_typed_in_order_then_disables_its_page)
{
    struct submission {
        page_id page;
        std::vector<std::pair<const char*, QString>> fields;
        std::wstring expected;
    };
    // The texts have spaces at the start, at the end and inside, so trimming at any point would
    // show in the expected line. The confirmation is typed but is not part of a request:
    // registration fills five fields and sends four values.
    const submission cases[] = {
        {page_id::login,
         {{"email", " ann@example.com "}, {"password", "  pass word "}},
         L"login [ ann@example.com ] [  pass word ]"},
        {page_id::registration,
         {{"email", " bo@example.com"},
          {"name", "Bo  "},
          {"password", " Secret"},
          {"confirm_password", " Secret"},
          {"invite_code", " INV-1 "}},
         L"register [ bo@example.com] [Bo  ] [ Secret] [ INV-1 ]"},
        {page_id::recovery, {{"email", "  cy@example.com  "}}, L"recovery [  cy@example.com  ]"},
        {page_id::reset,
         {{"code", " 123 456 "}, {"password", "New Pass "}, {"confirm_password", "New Pass "}},
         L"reset [ 123 456 ] [New Pass ]"},
    };
    for (const auto& c : cases) {
        // The rounds share one window, so the line sent by the previous page has to go before this
        // page's single request is compared.
        requests.clear();
        go_to(c.page);
        for (const auto& [name, text] : c.fields)
            type(child(c.page, name), text);
        // The page is still enabled while its signal is delivered.
        bool enabled_during_emission = false;
        // Taking any arguments lets one lambda serve four signals with different parameter lists.
        // It looks at the page while the signal is being delivered, which the checks after the
        // click can't do.
        auto probe = [&](auto&&...) { enabled_during_emission = usable(c.page); };
        // The connections are scoped to the round because the probe refers to this round's local
        // variables; left connected, it would write to a dead variable when the next page is
        // submitted.
        boost::signals2::scoped_connection connections[] = {
            window->login_requested.connect(probe), window->register_requested.connect(probe),
            window->password_recovery_requested.connect(probe), window->password_reset_requested.connect(probe)};
        button(c.page)->click();
        EXPECT_EQ(requests, std::vector<std::wstring>{c.expected}) << page_name(c.page);
        EXPECT_TRUE(enabled_during_emission) << page_name(c.page);
        EXPECT_FALSE(usable(c.page)) << page_name(c.page);
        EXPECT_FALSE(button(c.page)->isEnabled()) << page_name(c.page);
        // Submitting must not clear or tidy the fields, so that the user can correct and send them
        // again after a failure.
        for (const auto& [name, text] : c.fields)
            EXPECT_EQ(child(c.page, name)->text(), text) << page_name(c.page) << " " << name;

        // The waiting page can neither be submitted again nor left by its
        // links; only Exit stays active.
        for (QLabel* link : page_widget(c.page)->findChildren<QLabel*>()) {
            // Only links are of interest here. Labels without an anchor in their text are passed
            // over, and the exit link is the one that must stay active.
            if (link->objectName() == "exit_link") {
                EXPECT_TRUE(link->isEnabled());
            } else if (link->text().contains("<a ")) {
                EXPECT_FALSE(click_link(link)) << page_name(c.page) << " " << link->objectName().toStdString();
            }
        }
        EXPECT_EQ(current(), page_widget(c.page));
        // Still one request after all the attempts on the links: none of them submitted the page
        // again.
        EXPECT_EQ(requests.size(), 1u);

        // Only the answer for this page enables it again.
        if (c.page == page_id::recovery) {
            window->on_password_recovery_completed(false);
        } else {
            // All three failures are sent, though only one belongs to this page. The checks below
            // thus also show that the other two neither change the current page nor bring up a
            // box.
            window->on_login_failed();
            window->on_register_failed();
            window->on_password_reset_failed();
        }
        // Both checks are needed: the sign-in page stays enabled while it waits, so for that page
        // only the state of its fields proves that the waiting has ended.
        EXPECT_TRUE(page_widget(c.page)->isEnabled()) << page_name(c.page);
        EXPECT_TRUE(usable(c.page)) << page_name(c.page);
        for (QLabel* link : page_widget(c.page)->findChildren<QLabel*>()) {
            EXPECT_TRUE(link->isEnabled()) << page_name(c.page) << " " << link->objectName().toStdString();
        }
        EXPECT_EQ(current(), page_widget(c.page)) << page_name(c.page);
        EXPECT_TRUE(button(c.page)->isEnabled()) << page_name(c.page);
        EXPECT_TRUE(theme->boxes.empty());
    }
}

TEST_F(ui_login_dialog_test, each_answer_enables_only_its_own_page)
{
    const struct {
        // Lambdas without captures convert to plain function pointers, so the table can hold them
        // next to the page each one answers.
        page_id page;
        void (*answer)(ui_login_dialog&);
    } answers[] = {
        {page_id::login, [](ui_login_dialog& w) { w.on_login_failed(); }},
        {page_id::registration, [](ui_login_dialog& w) { w.on_register_failed(); }},
        {page_id::recovery, [](ui_login_dialog& w) { w.on_password_recovery_completed(false); }},
        {page_id::reset, [](ui_login_dialog& w) { w.on_password_reset_failed(); }},
    };
    // Each round makes all four pages wait again, which undoes what the previous answer enabled.
    // Exactly one page, the one answered, may then be usable.
    for (const auto& a : answers) {
        for (page_id p : {page_id::login, page_id::registration, page_id::recovery, page_id::reset})
            make_wait(p);
        a.answer(*window);
        for (page_id p : {page_id::login, page_id::registration, page_id::recovery, page_id::reset})
            EXPECT_EQ(usable(p), p == a.page) << page_name(a.page) << " answer, " << page_name(p);
    }
}

TEST_F(ui_login_dialog_test,
       passwords_that_differ_even_in_letter_case_show_a_box_focus_the_confirmation_and_send_nothing)
{
    // Each pair is a near miss for a different kind of sloppy comparison: "Secret" and "secret"
    // differ in case, "Secret" and "Secret " in a trailing space, "pass" and "pas" in length. The
    // other fields are filled, since the button would otherwise be disabled and the click would do
    // nothing.
    const struct {
        page_id page;
        std::vector<std::pair<const char*, QString>> fields;
        const char* title;
    } cases[] = {
        {page_id::registration,
         {{"email", "a@b.c"},
          {"name", "A"},
          {"password", "Secret"},
          {"confirm_password", "secret"},
          {"invite_code", "I"}},
         "Registration Failed"},
        {page_id::registration,
         {{"email", "a@b.c"},
          {"name", "A"},
          {"password", "Secret"},
          {"confirm_password", "Secret "},
          {"invite_code", "I"}},
         "Registration Failed"},
        {page_id::reset, {{"code", "1"}, {"password", "PASS"}, {"confirm_password", "pass"}}, "Password Reset Failed"},
        {page_id::reset, {{"code", "1"}, {"password", "pass"}, {"confirm_password", "pas"}}, "Password Reset Failed"},
    };
    for (const auto& c : cases) {
        // The box of the previous round must go, as exactly one box is expected for each click.
        // `requests` is not cleared, because it has to stay empty throughout.
        theme->boxes.clear();
        go_to(c.page);
        for (const auto& [name, text] : c.fields)
            type(child(c.page, name), text);
        button(c.page)->click();
        ASSERT_EQ(theme->boxes.size(), 1u) << page_name(c.page);
        EXPECT_EQ(theme->boxes[0].kind, recording_ui_theme::box_kind::error);
        EXPECT_FALSE(theme->boxes[0].had_parent);
        EXPECT_EQ(theme->boxes[0].title, c.title);
        EXPECT_EQ(theme->boxes[0].text, "Passwords do not match.");
        // Asks the window for its focus widget, which is the child focused last within it, so the
        // check doesn't depend on the window being the active one.
        EXPECT_EQ(window->widget()->focusWidget(), child(c.page, "confirm_password")) << page_name(c.page);
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(page_widget(c.page)->isEnabled());
        for (const auto& [name, text] : c.fields)
            EXPECT_EQ(child(c.page, name)->text(), text) << page_name(c.page) << " " << name;
    }
}

TEST_F(ui_login_dialog_test, every_link_leads_to_its_page_and_every_page_keeps_its_fields_and_state)
{
    // Something typed on every page must survive all the moves below.
    go_to(page_id::registration);
    type(child(page_id::registration, "name"), "Registered Name");
    go_to(page_id::reset);
    type(child(page_id::reset, "code"), "777");
    go_to(page_id::login);
    type(child(page_id::login, "email"), "signed@in");

    // The rows form one walk: each starts on the page where the row before it ended, as the ASSERT
    // in the loop checks. That is why the way out to registration and recovery is listed twice,
    // once for each link leading back.
    const struct {
        page_id from;
        const char* link;
        page_id to;
    } links[] = {
        {page_id::login, "register_link", page_id::registration},
        {page_id::registration, "sign_in_link", page_id::login},
        {page_id::login, "register_link", page_id::registration},
        {page_id::registration, "back_link", page_id::login},
        {page_id::login, "recovery_link", page_id::recovery},
        {page_id::recovery, "sign_in_link", page_id::login},
        {page_id::login, "recovery_link", page_id::recovery},
        {page_id::recovery, "back_link", page_id::login},
    };
    for (const auto& l : links) {
        ASSERT_EQ(current(), page_widget(l.from)) << l.link;
        EXPECT_TRUE(click_link(child<QLabel>(l.from, l.link))) << page_name(l.from) << " " << l.link;
        EXPECT_EQ(current(), page_widget(l.to)) << page_name(l.from) << " " << l.link;
    }
    // The reset page has no link leading to it, so it can't be part of the table; a successful
    // recovery answer brings it up before each of its two links is tried.
    for (const char* link : {"sign_in_link", "back_link"}) {
        window->on_password_recovery_completed(true);
        ASSERT_EQ(current(), page_widget(page_id::reset));
        EXPECT_TRUE(click_link(child<QLabel>(page_id::reset, link))) << link;
        EXPECT_EQ(current(), page_widget(page_id::login)) << "reset " << link;
    }
    EXPECT_EQ(child(page_id::registration, "name")->text(), "Registered Name");
    EXPECT_EQ(child(page_id::reset, "code")->text(), "777");
    EXPECT_EQ(child(page_id::login, "email")->text(), "signed@in");
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(finished.empty());
}

TEST_F(ui_login_dialog_test, recovery_outcome_decides_whether_the_reset_page_comes_up)
{
    go_to(page_id::recovery);
    type(child(page_id::recovery, "email"), " me@example.com");
    button(page_id::recovery)->click();
    ASSERT_FALSE(page_widget(page_id::recovery)->isEnabled());

    // A failed recovery keeps the user on the page with the address still there, so the second
    // click below sends the same request without any typing.
    window->on_password_recovery_completed(false);
    EXPECT_EQ(current(), page_widget(page_id::recovery));
    EXPECT_TRUE(page_widget(page_id::recovery)->isEnabled());
    EXPECT_EQ(child(page_id::recovery, "email")->text(), " me@example.com");

    button(page_id::recovery)->click();
    window->on_password_recovery_completed(true);
    EXPECT_EQ(current(), page_widget(page_id::reset));
    // The reset page starts out empty: the address typed on the recovery page is not carried over
    // into its fields.
    for (const char* name : {"code", "password", "confirm_password"})
        EXPECT_TRUE(child(page_id::reset, name)->text().isEmpty()) << name;

    // Later, "Forgot password?" finds the recovery page usable and filled in.
    ASSERT_TRUE(click_link(child<QLabel>(page_id::reset, "back_link")));
    ASSERT_TRUE(click_link(child<QLabel>(page_id::login, "recovery_link")));
    EXPECT_TRUE(page_widget(page_id::recovery)->isEnabled());
    EXPECT_EQ(child(page_id::recovery, "email")->text(), " me@example.com");
    // Two equal lines, one for each click. The extra parentheses keep the commas inside the braces
    // from being taken as separators of the macro's arguments.
    EXPECT_EQ(requests, (std::vector<std::wstring>{L"recovery [ me@example.com]", L"recovery [ me@example.com]"}));
}

TEST_F(ui_login_dialog_test, return_presses_the_current_pages_button_only_when_it_is_enabled)
{
    QLineEdit* email = child(page_id::login, "email");
    type(email, "a@b.c");
    // The password is still empty, so the button is disabled and Return must not get around that.
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_TRUE(requests.empty());
    type(child(page_id::login, "password"), "pw");
    QTest::keyClick(child(page_id::login, "password"), Qt::Key_Return);
    EXPECT_EQ(requests, std::vector<std::wstring>{L"login [a@b.c] [pw]"});

    // The sign-in page still waits for its answer, and its links are dead until then; without this
    // call go_to could not leave it.
    window->on_login_failed();
    requests.clear();
    go_to(page_id::registration);
    for (const char* name : {"email", "name", "password", "confirm_password", "invite_code"})
        type(child(page_id::registration, name), "x");
    QTest::keyClick(child(page_id::registration, "invite_code"), Qt::Key_Return);
    // Five fields were filled with "x" but four values are sent, as the confirmation stays behind.
    EXPECT_EQ(requests, std::vector<std::wstring>{L"register [x] [x] [x] [x]"});
}

TEST_F(ui_login_dialog_test, closing_by_the_title_bar_rejects_without_any_request)
{
    // Both fields are filled so that the button is enabled and a request would be possible;
    // closing must not trigger it.
    type(child(page_id::login, "email"), "a@b.c");
    type(child(page_id::login, "password"), "pw");
    window->widget()->close();
    EXPECT_FALSE(window->widget()->isVisible());
    // 0 is the value of QDialog::Rejected. The list also shows that the window finished once and
    // not twice.
    EXPECT_EQ(finished, std::vector<int>{0});
    EXPECT_TRUE(requests.empty());
}

// Escape would otherwise hide the program's only window and so end it.
TEST_F(ui_login_dialog_test, escape_leaves_the_window_open_on_every_page_with_what_was_typed)
{
    for (page_id p : {page_id::login, page_id::registration, page_id::recovery, page_id::reset}) {
        SCOPED_TRACE(page_name(p));
        go_to(p);
        QLineEdit* field = page_widget(p)->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        type(field, "typed");
        // The key is sent both to a field, from where an unhandled key travels up to the parents,
        // and straight to the window, so both ways of reaching the window's handling are covered.
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::keyClick(window->widget(), Qt::Key_Escape);
        // Gives a close that was only queued the chance to happen before the window is checked.
        support::deliver_events();
        EXPECT_TRUE(window->widget()->isVisible());
        EXPECT_EQ(current(), page_widget(p));
        EXPECT_EQ(field->text(), "typed");
    }
    EXPECT_TRUE(finished.empty());
    EXPECT_TRUE(requests.empty());
}

TEST_F(ui_login_dialog_test, the_google_buttons_do_nothing)
{
    for (page_id p : {page_id::login, page_id::registration}) {
        go_to(p);
        auto* google = page_widget(p)->findChild<quobit::ui::acc::google_button*>();
        ASSERT_NE(google, nullptr);
        // A button can be pressed by mouse or by the Space key, so both are tried.
        QTest::mouseClick(google, Qt::LeftButton, Qt::NoModifier, google->rect().center());
        QTest::keyClick(google, Qt::Key_Space);
        EXPECT_EQ(current(), page_widget(p));
        EXPECT_TRUE(page_widget(p)->isEnabled());
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(ui_login_dialog_test, close_destroys_the_window_on_a_later_turn)
{
    QPointer<QWidget> widget = window->widget();
    // The window deletes itself after close(), so the fixture has to give up ownership first, or
    // it would be deleted twice. `window` is null from here on, and the reset in TearDown does
    // nothing.
    window.release()->close();
    // The QPointer turns null when the widget is destroyed. It must still be set here, so that
    // code of the window that is running during close() doesn't lose its object.
    EXPECT_TRUE(widget);
    support::deliver_events();
    EXPECT_FALSE(widget);
}

TEST_F(ui_login_dialog_test, the_exit_link_of_the_sign_in_page_ends_the_event_loop)
{
    EXPECT_EQ(loop_exit_code([this] { EXPECT_TRUE(click_link(child<QLabel>(page_id::login, "exit_link"))); }), 0);
}

// The service may take up to its time-out to answer a sign-in; the user can
// still leave meanwhile.
TEST_F(ui_login_dialog_test, the_exit_link_ends_the_event_loop_while_a_sign_in_waits)
{
    type(child(page_id::login, "email"), "a@b.c");
    type(child(page_id::login, "password"), "pw");
    // A real submission is used in place of make_wait, so the exit link is tried in the very state
    // a user's sign-in leaves behind.
    button(page_id::login)->click();
    ASSERT_EQ(requests, std::vector<std::wstring>{L"login [a@b.c] [pw]"});
    ASSERT_FALSE(usable(page_id::login));
    EXPECT_EQ(loop_exit_code([this] { EXPECT_TRUE(click_link(child<QLabel>(page_id::login, "exit_link"))); }), 0);
}

} // namespace
