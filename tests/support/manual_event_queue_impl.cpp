/*
 * Waiting actions sit in a map sorted by due time and then posting number, so its first entry is
 * the next to run. All stepping goes through `run_next_due_by`; the public methods differ in the
 * time limit they pass and in whether they repeat.
 */
#include "support/manual_event_queue_impl.h"

#include <algorithm>

namespace support {

void manual_event_queue_impl::post(const std::function<void()>& action)
{
    pending_.emplace(key{now_, next_number_++}, action);
}

void manual_event_queue_impl::post_delayed(int milliseconds, const std::function<void()>& action)
{
    const std::chrono::milliseconds delay{std::max(milliseconds, 0)};
    pending_.emplace(key{now_ + delay, next_number_++}, action);
}

std::size_t manual_event_queue_impl::run_pending()
{
    std::size_t count = 0;
    // The first entry is looked up afresh each round, which is how actions posted meanwhile get
    // their turn.
    while (run_next_due_by(now_))
        ++count;
    return count;
}

bool manual_event_queue_impl::run_one()
{
    return run_next_due_by(now_);
}

std::size_t manual_event_queue_impl::advance(std::chrono::milliseconds delay)
{
    const std::chrono::milliseconds target = now_ + std::max(delay, std::chrono::milliseconds{0});
    std::size_t count = 0;
    while (run_next_due_by(target))
        ++count;
    // An action may itself have advanced the clock beyond `target`; it must not go back.
    now_ = std::max(now_, target);
    return count;
}

bool manual_event_queue_impl::run_next_due_by(std::chrono::milliseconds limit)
{
    if (pending_.empty() || pending_.begin()->first.first > limit)
        return false;
    auto node = pending_.extract(pending_.begin());
    now_ = std::max(now_, node.key().first);
    // The entry leaves the list before it runs, so the action may post or step
    // the queue itself; it is destroyed when this call returns.
    std::function<void()> action = std::move(node.mapped());
    // An empty function is not called but still counts as run.
    if (action)
        action();
    return true;
}

} // namespace support
