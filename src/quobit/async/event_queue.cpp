#include "quobit/async/event_queue.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace quobit::async {

namespace {

// The holder's side of background work: cancelling stops the work as well as
// its completion. The completion's own operation lives in the queue as any
// other; this one goes with its release.
class background_operation final : public abstract_async_operation {
public:
    explicit background_operation(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}

    void set_completion(async_operation_handle<simple_async_operation>&& completion)
    {
        completion_ = std::move(completion);
    }

    void cancel() override
    {
        stop_->store(true);
        completion_.cancel();
    }

    void release() override
    {
        completion_.release();
        delete this;
    }

private:
    std::shared_ptr<std::atomic<bool>> stop_;
    async_operation_handle<simple_async_operation> completion_;
};

} // namespace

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

async_operation_handle<abstract_async_operation> event_queue::post_background(
    const std::function<void(const std::atomic<bool>& stop)>& work, const std::function<void()>& done)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto operation = std::make_unique<background_operation>(stop);
    operation->set_completion(start(done, [this, &work, &stop](const std::function<void()>& runner) {
        impl_->run_in_background([work, stop] { work(*stop); }, runner);
    }));
    return async_operation_handle<abstract_async_operation>(operation.release());
}

} // namespace quobit::async
