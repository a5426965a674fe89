#pragma once

#include <functional>

namespace quobit::async {

// The toolkit side of the event queue. Both operations copy the action, return at
// once and run the copy exactly once, later, on the UI thread, never inside the
// call. Nothing posted may run after the implementation is destroyed.
class event_queue_impl {
public:
    virtual ~event_queue_impl() = default;
    virtual void post(const std::function<void()>& action) = 0;
    virtual void post_delayed(int milliseconds, const std::function<void()>& action) = 0;
};

} // namespace quobit::async
