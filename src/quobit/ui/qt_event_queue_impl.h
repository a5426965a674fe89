#pragma once

#include "quobit/async/event_queue_impl.h"

#include <memory>

class QThreadPool;

namespace quobit::ui {

// Event queue back-end over the Qt event loop: actions travel as callback events,
// delayed actions in single-shot timers. Both are bound to a receiver object that
// this implementation owns, so nothing it posted runs after it is destroyed.
//
// Background work (reading and decoding a file that is being opened) runs on
// a worker thread of its own, one piece after the other in posting order; its
// completion travels to the receiver like any posted action. Destroying the
// back-end drops the work that has not started and waits for the work still
// running.
class qt_event_queue_impl : public async::event_queue_impl {
public:
    qt_event_queue_impl();
    ~qt_event_queue_impl() override;

    void post(const std::function<void()>& action) override;
    void post_delayed(int milliseconds, const std::function<void()>& action) override;
    void run_in_background(const std::function<void()>& work, const std::function<void()>& done) override;

private:
    class receiver;
    std::unique_ptr<receiver> receiver_;
    // After the receiver, to go first: running work posts to the receiver.
    std::unique_ptr<QThreadPool> workers_;
};

} // namespace quobit::ui
