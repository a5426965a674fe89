#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_operation_queue.h"
#include "quobit/async/event_queue_impl.h"
#include "quobit/async/simple_async_operation.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace quobit::async {

// Runs deferred work on later turns of the UI thread's event loop.
class event_queue : public async_operation_queue<simple_async_operation> {
public:
    explicit event_queue(std::unique_ptr<event_queue_impl>&& impl);
    // Deletes the back-end first, then every pending action without running it.
    ~event_queue();

    // Runs `action` once on a later turn of the event loop, unless cancelled first.
    async_operation_handle<simple_async_operation> post_action(const std::function<void()>& action);

    // Runs `action` once when `delay` has passed, unless cancelled first.
    async_operation_handle<simple_async_operation> post_action_delayed(std::chrono::milliseconds delay,
                                                                       const std::function<void()>& action);

    // Runs `work` off the UI thread, then `done` on a later turn of the event
    // loop, unless cancelled first. Cancelling also raises the flag that the
    // work is given, so that it can stop early; `done` never runs after a
    // cancel. The work must touch nothing that the UI thread uses: it works on
    // what it captured and leaves its result where `done` finds it.
    async_operation_handle<abstract_async_operation> post_background(
        const std::function<void(const std::atomic<bool>& stop)>& work, const std::function<void()>& done);

private:
    std::unique_ptr<event_queue_impl> impl_;
};

} // namespace quobit::async
