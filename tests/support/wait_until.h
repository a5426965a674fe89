#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <chrono>

namespace support {

// Runs the event loop (deferred deletions included) until `condition` holds or
// `timeout` has passed; returns whether it holds. The timeout only bounds a
// broken test, it measures nothing: keep it generous.
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace support
