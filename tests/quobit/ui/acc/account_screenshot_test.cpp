// Renders the account windows as the desktop program shows them and writes
// them as PNGs under the build folder, for a look by eye.

#include "quobit/ui/acc/account_dialog.h"
#include "quobit/ui/acc/loading_dialog.h"
#include "quobit/ui/acc/logout_dialog.h"
#include "quobit/ui/acc/ui_email_verification_dialog.h"
#include "quobit/ui/acc/ui_login_dialog.h"

#include "account_ui_app.h"
#include "link_click.h"
#include "support/build_tree_paths.h"
#include "support/ui/recording_ui_theme.h"

#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The theme is installed before a test makes its first window. The windows are locals of the test
// bodies, so they are gone by the time TearDown delivers the events still pending.
class account_screenshot_test : public ::testing::Test {
protected:
    void SetUp() override { support::recording_ui_theme::install(); }
    void TearDown() override { support::deliver_events(); }

    // A failed assertion returns from this function only; the calling test goes on to its next
    // picture.
    static void save(QWidget* window, const char* name)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The result of mkpath is not looked at, since a missing folder makes the save below fail,
        // and that prints the full path.
        QDir().mkpath(support::screenshot_dir());
        const QString path = support::screenshot_dir() + "/" + name + ".png";
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    }
};

TEST_F(account_screenshot_test, login_pages)
{
    quobit::ui::acc::ui_login_dialog window(nullptr);
    window.show();
    QWidget* widget = window.widget();
    auto* stack = widget->findChild<QStackedWidget*>();
    // Switches the page directly on the stack, so no link has to be clicked and no request
    // answered to reach it. The indexes below therefore have to follow the order of the pages in
    // the stack.
    const auto show_page = [&](int index, const char* name) {
        stack->setCurrentIndex(index);
        widget->adjustSize();
        save(widget, name);
    };
    show_page(0, "account_sign_in");
    show_page(1, "account_registration");
    show_page(2, "account_recovery");
    show_page(3, "account_reset");
}

TEST_F(account_screenshot_test, progress_and_verification_windows)
{
    quobit::ui::acc::loading_dialog splash(nullptr);
    save(splash.widget(), "account_splash");
    quobit::ui::acc::logout_dialog signing_out(nullptr);
    save(signing_out.widget(), "account_signing_out");
    quobit::ui::acc::ui_email_verification_dialog verification(nullptr);
    save(verification.widget(), "account_verification");
}

TEST_F(account_screenshot_test, account_settings)
{
    account_ui_test::account_ui_app app;
    // Set before the dialog is made, so that the values are there whenever it reads them. `app` is
    // declared first and so outlives the dialog built on it.
    app.user_name = L"Ann Example";
    app.user_email = L"ann@example.com";
    quobit::ui::acc::account_dialog dialog(app, nullptr);
    save(dialog.widget(), "account_settings");
}

} // namespace
