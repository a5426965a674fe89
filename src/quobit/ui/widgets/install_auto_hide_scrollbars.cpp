/*
 * Shows an area's scroll bars while they are in use and fades them out afterwards. A controller
 * owned by the area listens to its bars and viewport: activity sets full opacity and starts a
 * single-shot timer, whose timeout runs the fade. Holding a slider suspends the hiding until it is
 * released. Both bars share one opacity.
 */
#include "quobit/ui/widgets/install_auto_hide_scrollbars.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

namespace quobit::ui {

namespace {

// The opacity is kept on each bar as a dynamic property; set_opacity() writes it and asks for a
// repaint.
constexpr const char* opacity_property = "quobit-scrollbar-opacity";
constexpr const char* installed_property = "quobit-auto-hide-scrollbar-controller";
constexpr int hide_delay_ms = 700;
constexpr int fade_ms = 180;

bool can_scroll(const QScrollBar* bar)
{
    return bar && bar->minimum() < bar->maximum();
}

// The two children, timer and animation, drive the hiding: reveal() stops both before it shows the
// bars, so an old fade cannot dim them again.
class auto_hide_scrollbar_controller : public QObject {
public:
    explicit auto_hide_scrollbar_controller(QAbstractScrollArea* area)
        : QObject(area), area_(area), vertical_(area->verticalScrollBar()), horizontal_(area->horizontalScrollBar()),
          viewport_(area->viewport()), hide_timer_(new QTimer(this)), fade_animation_(new QVariantAnimation(this))
    {
        setObjectName("quobit-auto-hide-scrollbar-controller");
        hide_timer_->setObjectName("quobit-auto-hide-timer");
        hide_timer_->setSingleShot(true);
        hide_timer_->setInterval(hide_delay_ms);
        fade_animation_->setObjectName("quobit-auto-hide-fade");
        fade_animation_->setDuration(fade_ms);
        fade_animation_->setStartValue(1.0);
        fade_animation_->setEndValue(0.0);
        connect(hide_timer_, &QTimer::timeout, this, [this] { fade_out(); });
        connect(fade_animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { set_opacity(std::clamp(value.toDouble(), 0.0, 1.0)); });

        for (QScrollBar* bar : bars()) {
            if (!bar)
                continue;
            bar->installEventFilter(this);
            bar->setProperty(opacity_property, 0.0);
            // Catches scrolling by keyboard or code as well, which sends the bars no mouse events.
            connect(bar, &QScrollBar::valueChanged, this, [this] { reveal(); });
            // A new range, as when content is added, hides the bars; they return with the next
            // activity.
            connect(bar, &QScrollBar::rangeChanged, this, [this] { range_changed(); });
            connect(bar, &QScrollBar::sliderPressed, this, [this] { press(); });
            connect(bar, &QScrollBar::sliderReleased, this, [this] { release(); });
        }
        if (viewport_)
            viewport_->installEventFilter(this);
        area_->installEventFilter(this);
        if (!area_can_scroll())
            stop();
        set_opacity(0.0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only pointers are compared: events still arrive while the area is
        // being destroyed, when its own operations must not be called.
        const bool is_bar =
            watched == static_cast<QObject*>(vertical_) || watched == static_cast<QObject*>(horizontal_);
        if (is_bar) {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
            case QEvent::Enter:
                reveal();
                break;
            case QEvent::Leave:
                leave();
                break;
            default:
                break;
            }
        } else if ((watched == static_cast<QObject*>(area_) || watched == static_cast<QObject*>(viewport_))
                   && event->type() == QEvent::Wheel) {
            // A wheel turn at the end of the range changes no value, so valueChanged alone would
            // miss it.
            reveal();
        }
        // The filter only observes; false lets the event go on to its receiver.
        return false;
    }

private:
    std::array<QScrollBar*, 2> bars() const { return {vertical_, horizontal_}; }

    bool area_can_scroll() const { return can_scroll(vertical_) || can_scroll(horizontal_); }

    void set_opacity(double opacity)
    {
        for (QScrollBar* bar : bars()) {
            if (!bar)
                continue;
            bar->setProperty(opacity_property, opacity);
            bar->update();
        }
    }

    void stop()
    {
        hide_timer_->stop();
        fade_animation_->stop();
    }

    // Shown now, hidden after the delay unless a slider is held.
    void schedule_hide()
    {
        // Moving a held slider calls reveal() through valueChanged; without this check that would
        // start the timer during the drag.
        if (dragging_)
            return;
        // Starting the timer again restarts the delay, so the 700 ms count from the latest
        // activity.
        if (area_can_scroll())
            hide_timer_->start(hide_delay_ms);
        else
            set_opacity(0.0);
    }

    void reveal()
    {
        // With nothing to scroll in either direction the bars stay hidden.
        if (!area_can_scroll())
            return;
        stop();
        set_opacity(1.0);
        schedule_hide();
    }

    void leave() { schedule_hide(); }

    void press()
    {
        // Set before anything else can schedule hiding; release() clears it and starts the delay.
        dragging_ = true;
        stop();
        set_opacity(1.0);
    }

    void release()
    {
        dragging_ = false;
        schedule_hide();
    }

    // A running fade stops too: its next step would bring the bars back.
    void range_changed()
    {
        // While the area can still scroll, a pending timeout is left to run; its fade then starts
        // from 0 and shows nothing.
        if (!area_can_scroll())
            hide_timer_->stop();
        fade_animation_->stop();
        set_opacity(0.0);
    }

    void fade_out()
    {
        if (dragging_)
            return;
        // The fade starts from the current opacity. When the pointer leaves bars that are already
        // hidden, it runs from 0 to 0 after the delay, where a fixed start of 1 would make them
        // flash. The vertical bar can speak for both, since set_opacity() gives them the same
        // value.
        double opacity = 1.0;
        if (QScrollBar* bar = vertical_) {
            const QVariant value = bar->property(opacity_property);
            if (value.isValid())
                opacity = std::clamp(value.toDouble(), 0.0, 1.0);
        }
        fade_animation_->stop();
        fade_animation_->setStartValue(opacity);
        fade_animation_->setEndValue(0.0);
        fade_animation_->start();
    }

    QAbstractScrollArea* area_;
    // The area's own bars and viewport, which live as long as the area.
    QScrollBar* vertical_;
    QScrollBar* horizontal_;
    QWidget* viewport_;
    QTimer* hide_timer_;
    QVariantAnimation* fade_animation_;
    // True from press() to release(); both schedule_hide() and fade_out() do nothing meanwhile.
    bool dragging_ = false;
};

} // namespace

void install_auto_hide_scrollbars(QAbstractScrollArea* area)
{
    // A null area is ignored. The property marks an area that has its controller, since a second
    // one would run its own timer and fade on the same bars.
    if (!area || area->property(installed_property).toBool())
        return;
    // The area becomes the parent and deletes the controller with itself.
    new auto_hide_scrollbar_controller(area);
    area->setProperty(installed_property, true);
}

} // namespace quobit::ui
