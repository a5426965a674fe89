#include "quobit/async/event_queue.h"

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

async_operation_handle<simple_async_operation>
event_queue::post_action_delayed(std::chrono::milliseconds delay, const std::function<void()>& action)
{
    const int milliseconds = static_cast<int>(delay.count());
    return start(action, [this, milliseconds](const std::function<void()>& runner) {
        impl_->post_delayed(milliseconds, runner);
    });
}

} // namespace quobit::async
