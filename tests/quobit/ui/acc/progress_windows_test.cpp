/*
 * Checks the two windows shown while signing in and signing out. Both must ignore a user's
 * attempts to close them, yet go away when the program calls `close` on the dialog. That second
 * path takes two steps, so the tests hold the widget in a QPointer and deliver the pending events
 * before expecting it to be null. The splash also has an exit link, which is tested inside a
 * running event loop.
 */
#include "quobit/ui/acc/loading_dialog.h"
#include "quobit/ui/acc/logout_dialog.h"

#include "link_click.h"
#include "support/loop_exit_code.h"
#include "support/ui/recording_ui_theme.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using account_ui_test::click_link;
using support::loop_exit_code;

namespace {

class progress_windows_test : public ::testing::Test {
protected:
    void SetUp() override { support::recording_ui_theme::install(); }
    void TearDown() override { support::deliver_events(); }

    // Asks the window system and the keyboard to close `window`; true when it is still shown.
    static bool survives_close_requests(QWidget* window)
    {
        // Three routes are tried: a bare close event, the Escape key, which a QDialog normally
        // takes as reject, and QWidget::close. Visibility is read once at the end, so hiding at
        // any step is noticed unless the window is shown again.
        QCloseEvent close;
        QCoreApplication::sendEvent(window, &close);
        QTest::keyClick(window, Qt::Key_Escape);
        window->close();
        return window->isVisible();
    }
};

TEST_F(progress_windows_test, the_splash_is_frameless_shows_picture_name_and_text_and_cannot_be_closed)
{
    // Held by a plain pointer because `close` below leads to the window's destruction; a smart
    // pointer would delete it a second time.
    auto* splash = new quobit::ui::acc::loading_dialog(nullptr);
    splash->show();
    QWidget* window = splash->widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowTitle().isEmpty());
    auto* picture = window->findChild<QLabel*>("picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(128, 128));
    auto* name = window->findChild<QLabel*>("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Pelkora");
    EXPECT_EQ(name->font().pixelSize(), 36);
    bool signing_in = false;
    // Looks through all labels, as this one is not found by an object name. The text ends in the
    // single ellipsis character, not three dots.
    for (auto* label : window->findChildren<QLabel*>())
        signing_in = signing_in || label->text() == QString::fromUtf8("Signing in\u2026");
    EXPECT_TRUE(signing_in);

    EXPECT_TRUE(survives_close_requests(window));

    QPointer<QWidget> alive = window;
    // Still alive right after the call and gone after the pending events, so a caller may close
    // the splash from within one of its own handlers.
    splash->close();
    EXPECT_TRUE(alive);
    support::deliver_events();
    EXPECT_FALSE(alive);
}

TEST_F(progress_windows_test, the_signing_out_window_is_framed_titled_and_cannot_be_closed)
{
    auto* window = new quobit::ui::acc::logout_dialog(nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    EXPECT_FALSE(window->widget()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->widget()->windowTitle(), "Signing Out");
    // Without a name, findChild returns the first label it meets; the check for null guards the
    // dereference on the next line.
    ASSERT_NE(window->widget()->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(window->widget()->findChild<QLabel*>()->text(), "Signing out...");
    EXPECT_TRUE(survives_close_requests(window->widget()));

    QPointer<QWidget> alive = window->widget();
    window->close();
    support::deliver_events();
    EXPECT_FALSE(alive);
}

TEST_F(progress_windows_test, exit_on_the_splash_ends_the_event_loop_on_its_next_turn)
{
    // This test never calls `close`, so here the unique_ptr owns the splash to the end.
    auto splash = std::make_unique<quobit::ui::acc::loading_dialog>(nullptr);
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash->widget()));
    auto* exit_link = splash->widget()->findChild<QLabel*>("exit_link");
    ASSERT_NE(exit_link, nullptr);

    // The click happens within the callable handed to the loop helper, and the loop is expected to
    // end with exit code 0.
    EXPECT_EQ(loop_exit_code([&] { EXPECT_TRUE(click_link(exit_link)); }), 0);
}

} // namespace
