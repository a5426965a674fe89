/*
 * Checks the sign-in button and the password field through real Qt events and rendered pixels. The
 * button fixture shows a button of 300 by 40 and counts its `clicked` signals; the helpers send
 * mouse, enter and leave events straight to it, and `fill` reads back the painted colour. The
 * password test needs no shown window: it triggers the eye action and compares the echo mode and
 * the icon after each step.
 */
#include "quobit/ui/acc/google_button.h"
#include "quobit/ui/acc/password_edit.h"
#include "quobit/ui/widgets/image_icon.h"

#include "support/ui/recording_ui_theme.h"

#include <QAction>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using quobit::ui::acc::google_button;
using quobit::ui::acc::password_edit;

namespace {

class google_button_test : public ::testing::Test {
protected:
    // The size is fixed because the tests rely on it for points inside and outside. A failed
    // assertion here makes googletest skip the test body.
    void SetUp() override
    {
        support::recording_ui_theme::install();
        button = std::make_unique<google_button>("Sign in with Google", nullptr);
        button->resize(300, 40);
        button->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
        button->clicked.connect([this] { ++clicks; });
    }

    // Positions are local to the button. The last but one argument is the set of buttons held
    // after the event, so a press names its own button and a release names none. sendEvent returns
    // after the event is handled, so tests can check the state at once.
    void send_mouse(QEvent::Type type, Qt::MouseButton which, QPoint at)
    {
        QMouseEvent event(type, QPointF(at), button->mapToGlobal(QPointF(at)), which,
                          type == QEvent::MouseButtonPress ? which : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button.get(), &event);
    }

    void enter()
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(button.get(), &event);
    }

    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(button.get(), &event);
    }

    // The fill inside the border, away from the mark and the text.
    QColor fill() const { return button->grab().toImage().pixelColor(4, button->height() / 2); }

    std::unique_ptr<google_button> button;
    int clicks = 0;
};

TEST_F(google_button_test, a_left_click_released_inside_emits_once)
{
    send_mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 20});
    EXPECT_TRUE(button->is_pressed());
    EXPECT_EQ(clicks, 0);
    // Far from the press but still within 300 by 40: what counts is that the release is inside,
    // not how near it is.
    send_mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {290, 30});
    EXPECT_FALSE(button->is_pressed());
    EXPECT_EQ(clicks, 1);
}

TEST_F(google_button_test, a_release_outside_or_of_another_button_only_ends_the_press)
{
    send_mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 20});
    // The columns run from 0 to 299, so x = 300 is the first one outside.
    send_mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {300, 20});
    EXPECT_FALSE(button->is_pressed());
    EXPECT_EQ(clicks, 0);

    // A right press must not arm the button, otherwise the left release further down would count
    // as a click.
    send_mouse(QEvent::MouseButtonPress, Qt::RightButton, {20, 20});
    EXPECT_FALSE(button->is_pressed());
    send_mouse(QEvent::MouseButtonRelease, Qt::RightButton, {20, 20});
    // A release without a press first.
    send_mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {20, 20});
    EXPECT_EQ(clicks, 0);
}

TEST_F(google_button_test, return_and_space_emit_but_keypad_enter_does_not)
{
    QTest::keyClick(button.get(), Qt::Key_Return);
    QTest::keyClick(button.get(), Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    // Qt has separate codes for Return and the keypad's Enter, so handling one does not cover the
    // other. The count staying at 2 shows that neither this key nor an ordinary letter emits.
    QTest::keyClick(button.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(button.get(), Qt::Key_A);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
}

TEST_F(google_button_test, paints_white_then_the_hover_and_press_colours_and_leave_clears_both)
{
    // The offscreen pointer may rest on the new window.
    leave();
    EXPECT_EQ(fill(), QColor(Qt::white));
    // Row 0 at half the width lies on the border, while `fill` samples column 4, just inside it.
    EXPECT_EQ(button->grab().toImage().pixelColor(button->width() / 2, 0), QColor("#dadce0"));
    enter();
    EXPECT_TRUE(button->is_hovered());
    EXPECT_EQ(fill(), QColor("#f0f3f9"));
    send_mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 20});
    // No leave was sent since the enter, so the button is hovered and pressed together, and the
    // press colour wins.
    EXPECT_EQ(fill(), QColor("#f8f9fa"));
    leave();
    EXPECT_FALSE(button->is_hovered());
    EXPECT_FALSE(button->is_pressed());
    EXPECT_EQ(fill(), QColor(Qt::white));
    // The press was given up with the leave: releasing now clicks nothing.
    send_mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {20, 20});
    EXPECT_EQ(clicks, 0);
}

TEST(password_edit_test, the_eye_shows_and_hides_the_text)
{
    support::recording_ui_theme::install();
    password_edit edit;
    // QIcon has no equality operator, so the icons are compared as rendered 16 by 16 images.
    const auto image_of = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    QAction* eye = edit.visibility_action();
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(eye->isCheckable());
    EXPECT_FALSE(eye->isChecked());
    EXPECT_EQ(image_of(eye->icon()), image_of(quobit::ui::image_icon("visibility")));

    // Triggering a checkable action also toggles it, which is what a click on the eye does. The
    // crossed state's icon, "visibility-off", goes with readable text.
    eye->trigger();
    EXPECT_EQ(edit.echoMode(), QLineEdit::Normal);
    EXPECT_EQ(image_of(eye->icon()), image_of(quobit::ui::image_icon("visibility-off")));
    eye->trigger();
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(image_of(eye->icon()), image_of(quobit::ui::image_icon("visibility")));
}

} // namespace
