#pragma once

#include <functional>

namespace quobit::async {

// The toolkit side of the event queue. Every operation copies its actions,
// returns at once and runs the copies exactly once, later, never inside the
// call; what reaches the program's objects runs on the UI thread. Nothing
// posted may run after the implementation is destroyed.
class event_queue_impl {
public:
    virtual ~event_queue_impl() = default;
    virtual void post(const std::function<void()>& action) = 0;
    virtual void post_delayed(int milliseconds, const std::function<void()>& action) = 0;

    // Runs `work` off the UI thread, and once it has returned (or thrown),
    // `done` on the UI thread. A back-end without threads of its own (a test's)
    // runs both on a later turn of the UI thread, one after the other. A
    // back-end with workers runs no `done` once it is destroyed; work still
    // running then may be left to end on its own, with only what it captured.
    virtual void run_in_background(const std::function<void()>& work, const std::function<void()>& done)
    {
        post([work, done] {
            work();
            done();
        });
    }
};

} // namespace quobit::async
