/*
 * Turns a timer into a rotating arc: each tick advances the angle and asks for a repaint, and
 * painting draws the arc at the current angle. The setters change the same state and take effect
 * from the next tick or paint.
 */
#include "quobit/ui/widgets/circular_spinner_widget.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace quobit::ui {

circular_spinner_widget::circular_spinner_widget(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(32, 32);
    step_ = 8;
    timer_.setInterval(16);
    set_line_width(6);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    start();
}

circular_spinner_widget::~circular_spinner_widget() = default;

void circular_spinner_widget::start()
{
    // Starting an active QTimer again would restart its current interval, so a running spinner is
    // left alone.
    if (!timer_.isActive())
        timer_.start();
}

void circular_spinner_widget::stop()
{
    timer_.stop();
    update();
}

bool circular_spinner_widget::is_running() const
{
    return timer_.isActive();
}

void circular_spinner_widget::set_step(int degrees)
{
    step_ = degrees > 0 ? degrees : 1;
}

void circular_spinner_widget::set_interval(int milliseconds)
{
    timer_.setInterval(std::max(milliseconds, 1));
}

void circular_spinner_widget::set_line_width(int pixels)
{
    line_width_ = pixels > 0 ? pixels : 1;
    update();
}

void circular_spinner_widget::set_color(const QColor& color)
{
    color_ = color;
    update();
}

QSize circular_spinner_widget::sizeHint() const
{
    return {32, 32};
}

void circular_spinner_widget::tick()
{
    // Keeps the angle within 0 to 359: 352 plus a step of 8 gives 0.
    angle_ = (angle_ + step_) % 360;
    update();
}

void circular_spinner_widget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int side = std::min(width(), height());
    // The pen is centred on the arc, so half its width lies outside. A width of 6 gives an inset
    // of 5, and a 32-pixel square an arc 22 across.
    const int inset = line_width_ / 2 + 2;
    const QRectF arc((width() - side) * 0.5 + inset, (height() - side) * 0.5 + inset, side - 2 * inset,
                     side - 2 * inset);
    painter.setPen(QPen(QBrush(color_), line_width_, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    // QPainter takes angles in sixteenths of a degree.
    painter.drawArc(arc, angle_ * 16, 100 * 16);
}

} // namespace quobit::ui
