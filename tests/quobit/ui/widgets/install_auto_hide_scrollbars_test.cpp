/*
 * Tests scroll bars that appear on use and fade out after a delay. The installed controller keeps
 * one timer and one fade below the scroll area and writes the opacity of the bars into a property,
 * which the tests read. The usual path is use, opacity 1, timer, fade, opacity 0. The tests step
 * through it by hand, so they fire the timer before they move the fade, which does not run until
 * then.
 */
#include "quobit/ui/widgets/install_auto_hide_scrollbars.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

using quobit::ui::install_auto_hide_scrollbars;

namespace {

// A scroll area whose ranges the test sets by hand, with the controller's timer
// and fade found by name; the timer is fired by sending its timer event, the
// fade finished by moving it to its end, so no test waits.
class auto_hide_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        area.resize(100, 100);
        area.show();
        install_auto_hide_scrollbars(&area);
        timer = area.findChild<QTimer*>("quobit-auto-hide-timer");
        fade = area.findChild<QVariantAnimation*>("quobit-auto-hide-fade");
        ASSERT_NE(timer, nullptr);
        ASSERT_NE(fade, nullptr);
    }

    double opacity(QScrollBar* bar) const { return bar->property("quobit-scrollbar-opacity").toDouble(); }
    double vertical() const { return opacity(area.verticalScrollBar()); }
    double horizontal() const { return opacity(area.horizontalScrollBar()); }

    void fire_timer()
    {
        ASSERT_TRUE(timer->isActive());
        // QTimer ignores a timer event with a foreign id, and its own id is valid only while it is
        // active, hence the check above. sendEvent returns after the handler has run, so callers
        // can look at the fade right away.
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }

    void finish_fade()
    {
        ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
        fade->setCurrentTime(fade->duration());
    }

    void wheel()
    {
        const QPointF at(5, 5);
        QWheelEvent event(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                          QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(area.viewport(), &event);
    }

    void send(QWidget* to, QEvent::Type type)
    {
        const QPointF at(2, 2);
        const QPointF global = to->mapToGlobal(at);
        // Handlers cast an event by its type, so Enter and MouseMove need their real classes; a
        // plain QEvent does for Leave.
        if (type == QEvent::Enter) {
            QEnterEvent event(at, at, global);
            QCoreApplication::sendEvent(to, &event);
        } else if (type == QEvent::MouseMove) {
            QMouseEvent event(type, at, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(to, &event);
        } else {
            QEvent event(type);
            QCoreApplication::sendEvent(to, &event);
        }
    }

    QAbstractScrollArea area;
    QTimer* timer = nullptr;
    QVariantAnimation* fade = nullptr;
};

TEST_F(auto_hide_test, installed_once_and_hidden)
{
    // The second call on the same area and the call with null both have to leave things as they
    // are: still one timer.
    install_auto_hide_scrollbars(&area);
    install_auto_hide_scrollbars(nullptr);
    EXPECT_EQ(area.findChildren<QTimer*>("quobit-auto-hide-timer").size(), 1);
    EXPECT_TRUE(area.property("quobit-auto-hide-scrollbar-controller").toBool());
    EXPECT_EQ(vertical(), 0.0);
    EXPECT_EQ(horizontal(), 0.0);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(auto_hide_test, use_of_a_view_that_cannot_scroll_leaves_the_bars_hidden)
{
    wheel();
    send(area.verticalScrollBar(), QEvent::Enter);
    EXPECT_EQ(vertical(), 0.0);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(auto_hide_test, shown_on_use_then_faded_after_the_delay)
{
    area.verticalScrollBar()->setRange(0, 100);
    EXPECT_EQ(vertical(), 0.0) << "a range change alone shows nothing";

    // The uses run one after another on the same area, each starting from the hidden state that
    // the fade before it left. The scrolling entry switches between 10 and 20 because setting an
    // unchanged value emits no signal.
    const struct {
        const char* name;
        std::function<void()> use;
    } uses[] = {
        {"wheel over the viewport", [&] { wheel(); }},
        {"scrolling", [&] { area.verticalScrollBar()->setValue(area.verticalScrollBar()->value() == 10 ? 20 : 10); }},
        {"mouse enters a bar", [&] { send(area.verticalScrollBar(), QEvent::Enter); }},
        {"mouse moves over a bar", [&] { send(area.verticalScrollBar(), QEvent::MouseMove); }},
    };
    for (const auto& u : uses) {
        SCOPED_TRACE(u.name);
        u.use();
        EXPECT_EQ(vertical(), 1.0);
        // Only the vertical bar has been given a range, yet both bars show and fade together.
        EXPECT_EQ(horizontal(), 1.0);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 700);

        fire_timer();
        EXPECT_EQ(fade->duration(), 180);
        // Halfway through, at 90 of 180 ms, the opacity is 1 - 90 / 180 = 0.5.
        fade->setCurrentTime(90);
        EXPECT_NEAR(vertical(), 0.5, 0.01);
        finish_fade();
        EXPECT_EQ(vertical(), 0.0);
        EXPECT_EQ(horizontal(), 0.0);
    }
}

TEST_F(auto_hide_test, held_while_dragging_and_hidden_after_release)
{
    QScrollBar* bar = area.verticalScrollBar();
    bar->setRange(0, 100);
    bar->setSliderDown(true);
    EXPECT_EQ(vertical(), 1.0);
    EXPECT_FALSE(timer->isActive());

    // A new value or leaving the bar starts the timer at other times; the held slider suppresses
    // that until setSliderDown(false).
    bar->setValue(50);
    send(bar, QEvent::Leave);
    EXPECT_FALSE(timer->isActive()) << "nothing schedules a hide while the slider is held";
    EXPECT_EQ(vertical(), 1.0);

    bar->setSliderDown(false);
    EXPECT_TRUE(timer->isActive());
    fire_timer();
    finish_fade();
    EXPECT_EQ(vertical(), 0.0);
}

TEST_F(auto_hide_test, use_during_the_fade_shows_the_bars_at_once)
{
    area.verticalScrollBar()->setRange(0, 100);
    wheel();
    fire_timer();
    // At 120 of 180 ms the opacity is about 0.33. The wheel has to stop the fade, or its next step
    // would lower the opacity again.
    fade->setCurrentTime(120);
    EXPECT_LT(vertical(), 1.0);
    wheel();
    EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(vertical(), 1.0);
    EXPECT_TRUE(timer->isActive());
}

TEST_F(auto_hide_test, a_range_change_hides_at_once)
{
    QScrollBar* bar = area.verticalScrollBar();
    bar->setRange(0, 100);
    wheel();
    bar->setRange(0, 200);
    EXPECT_EQ(vertical(), 0.0);
    EXPECT_TRUE(timer->isActive()) << "the pending hide of a view that can still scroll keeps running";

    // During a fade the bars stay hidden: the fade does not bring them back.
    fire_timer();
    // At 60 of 180 ms the opacity is still about 0.67, so the 0 below comes from the range change.
    fade->setCurrentTime(60);
    bar->setRange(0, 300);
    EXPECT_EQ(vertical(), 0.0);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);

    wheel();
    // With the range 0 to 0 nothing is left to scroll, so unlike the change to 200 this one also
    // cancels the pending hide.
    bar->setRange(0, 0);
    EXPECT_EQ(vertical(), 0.0);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(auto_hide_test, leaving_a_bar_restarts_the_delay)
{
    area.horizontalScrollBar()->setRange(0, 10);
    send(area.horizontalScrollBar(), QEvent::Enter);
    // Stopped by hand because showing the bars had started it; an active timer below then proves
    // that Leave starts it.
    timer->stop();
    send(area.horizontalScrollBar(), QEvent::Leave);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(vertical(), 1.0);
}

} // namespace
