#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

namespace support {

// Delivers every event already posted to this thread, deferred deletions
// included, and whatever those post in turn, until a pass finds nothing left.
// An absence check after it cannot pass just because something has not been
// delivered yet, and it waits for no clock. False if the events never settle
// (something posts itself again and again).
[[nodiscard]] inline bool drain_events()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int pass = 0; pass < 10000; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!dispatcher->processEvents(QEventLoop::AllEvents)) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return true;
        }
    }
    return false;
}

} // namespace support
