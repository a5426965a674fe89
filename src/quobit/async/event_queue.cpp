#include "quobit/async/event_queue.h"

#include <algorithm>
#include <limits>

namespace quobit::async {

event_queue::event_queue(std::unique_ptr<event_queue_impl>&& impl) : impl_(std::move(impl)) {}

event_queue::~event_queue()
{
    impl_.reset();
    drop_all();
}

async_operation_handle<simple_async_operation> event_queue::post_action(const std::function<void()>& action)
{
    return start(action, [this](const std::function<void()>& runner) { impl_->post(runner); });
}

async_operation_handle<simple_async_operation> event_queue::post_action_delayed(std::chrono::milliseconds delay,
                                                                                const std::function<void()>& action)
{
    // Delays beyond an int of milliseconds (about 24 days) are not supported: they
    // are cut to that maximum rather than wrapped into a short or negative delay,
    // and a negative delay means "as soon as possible".
    const auto count = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, std::numeric_limits<int>::max());
    const int milliseconds = static_cast<int>(count);
    return start(action, [this, milliseconds](const std::function<void()>& runner) {
        impl_->post_delayed(milliseconds, runner);
    });
}

} // namespace quobit::async
