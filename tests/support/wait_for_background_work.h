#pragma once

#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/wait_until.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <chrono>

namespace support {

namespace background_work_detail {

// Delivers what is posted to this thread, and what that posts in turn, until
// a pass finds nothing; false if it never settles. (As drain_events.h does:
// that header can't sit beside the recording theme's own drain_events.)
inline bool deliver_posted()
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

} // namespace background_work_detail

// Runs the event loop until no work runs on a worker and every completion
// that such work posted has been delivered, along with whatever those start in
// turn (the next stage of a save, say). Reading, decoding, writing and the
// look-ups of saves run on workers, so a check of their outcome, or of the
// absence of one, comes after this. Work that a test holds at a gate of its
// own never ends: `held` tells how many such workers to leave running. False
// if the rest has not ended within `timeout`, which only bounds a broken test.
[[nodiscard]] inline bool wait_for_background_work(int held = 0,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    const auto idle = [held] { return quobit::ui::qt_event_queue_impl::running_background_work() <= held; };
    return wait_until([&idle] { return idle() && background_work_detail::deliver_posted() && idle(); }, timeout);
}

} // namespace support
