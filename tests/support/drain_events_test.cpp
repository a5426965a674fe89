/*
 * Checks that one drain_events call delivers a queued call, the call which that one queues in
 * turn, and a deferred deletion.
 */
#include "support/drain_events.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(drain_events, delivers_posted_events_what_they_post_and_deferred_deletions)
{
    int delivered = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            ++delivered;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { ++delivered; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // QPointer turns null when its object is destroyed, which is how the deletion is seen below.
    QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();

    ASSERT_TRUE(support::drain_events());
    EXPECT_EQ(delivered, 2);
    EXPECT_TRUE(doomed.isNull());
}

} // namespace
