#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

namespace account_ui_test {

// Clicks along the middle line of a shown `label`, as a user would, until one
// of its links reacts; true when one did. A disabled label reacts to nothing.
inline bool click_link(QLabel* label)
{
    QSignalSpy activated(label, &QLabel::linkActivated);
    const int y = label->height() / 2;
    for (int x = 1; x < label->width(); x += 2) {
        const QPointF local(x, y);
        const QPointF global = label->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &release);
        if (!activated.isEmpty())
            return true;
    }
    return false;
}

} // namespace account_ui_test
