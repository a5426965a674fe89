#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>

namespace support {

// Runs the application's event loop, as the program does, with `act` on its
// first turn; returns the loop's exit code. Should `act` fail to end the loop,
// a guard ends it with 99 after a few seconds, so that the test fails instead
// of hanging. (The guard cannot be a zero-delay one: the loop delivers what is
// already queued before it returns, and a later exit code would win.)
inline int loop_exit_code(const std::function<void()>& act)
{
    QObject guard;
    QTimer::singleShot(0, &guard, act);
    QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(99); });
    const int code = QCoreApplication::exec();
    // Windows closed on the way out may have posted another quit request (the
    // last window closing does); left queued, it would end the next test's
    // nested event loop, such as an exec'd menu's.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    return code;
}

} // namespace support
