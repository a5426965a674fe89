/*
 * Draws a button by hand and turns mouse and key events into `clicked`. The event handlers change
 * the hover and press flags and ask for a repaint, and `paintEvent` picks the fill from those
 * flags. A click takes two steps, a left press that sets the flag and a release that finds it set.
 */
#include "quobit/ui/acc/google_button.h"

#include "quobit/ui/widgets/image_icon.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quobit::ui::acc {

google_button::google_button(const QString& text, QWidget* parent) : QWidget(parent)
{
    init_image_resources();
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addStretch(1);
    auto* mark = new QLabel;
    mark->setPixmap(QIcon(":/images/google.svg").pixmap(20, 20, QIcon::Normal, QIcon::Off));
    layout->addWidget(mark);
    layout->addSpacing(10);
    auto* label = new QLabel(text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    layout->addStretch(1);
}

void google_button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The one-pixel outline is centred on the path, so the half-pixel inset keeps it whole: in a
    // widget 200 wide the path runs from 0.5 to 199.5 and the line fills 0 to 1 and 199 to 200.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4, Qt::AbsoluteSize);
    QColor fill = Qt::white;
    // Tested first because a pressed button is normally hovered too.
    if (pressed_)
        fill = QColor("#f8f9fa");
    else if (hovered_)
        fill = QColor("#f0f3f9");
    painter.fillPath(path, fill);
    painter.setPen(QPen(QColor("#dadce0"), 1, Qt::SolidLine));
    painter.drawPath(path);
}

void google_button::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    update();
}

void google_button::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    update();
    // Qt sends the release to the widget that got the press, wherever the pointer is by then, so
    // dragging off before letting go cancels the click.
    if (rect().contains(event->position().toPoint()))
        clicked();
}

void google_button::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void google_button::leaveEvent(QEvent* event)
{
    hovered_ = false;
    pressed_ = false;
    update();
    QWidget::leaveEvent(event);
}

void google_button::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
        clicked();
        return;
    }
    // Other keys go on to the base class, which lets the parent have them.
    QWidget::keyPressEvent(event);
}

} // namespace quobit::ui::acc
