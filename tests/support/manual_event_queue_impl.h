#pragma once

#include "quobit/async/event_queue_impl.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace support {

// An event queue back-end that a test steps by hand, with a fake clock.
//
// `post` and `post_delayed` only store a copy of the action; nothing ever runs
// inside those calls. An action posted with `post` is due at the current fake
// time, one posted with `post_delayed` at the current time plus its delay (a
// negative delay counts as none). Due actions run in order of due time, then in
// posting order, only when the test calls `run_pending`, `run_one` or `advance`.
// The clock starts at zero and moves only through `advance`.
//
// Destroying the back-end destroys every action that has not run, without
// running it. Running actions may post further actions and may call back into
// this object (a nested `run_pending` is allowed).
class manual_event_queue_impl : public quobit::async::event_queue_impl {
public:
    manual_event_queue_impl() = default;
    manual_event_queue_impl(const manual_event_queue_impl&) = delete;
    manual_event_queue_impl& operator=(const manual_event_queue_impl&) = delete;

    void post(const std::function<void()>& action) override;
    void post_delayed(int milliseconds, const std::function<void()>& action) override;

    // Runs every action that is due at the current time, including the ones that
    // running actions post for now; returns how many ran. The clock does not move.
    std::size_t run_pending();

    // Runs the earliest due action, if any is due now; returns whether one ran.
    bool run_one();

    // Moves the clock forward by `delay`, running on the way, in due order, every
    // action that becomes due (and whatever those post for their own moment); the
    // clock reads each action's due time while it runs. Returns how many ran.
    std::size_t advance(std::chrono::milliseconds delay);

    // Actions not run yet, due or not.
    std::size_t pending_count() const noexcept { return pending_.size(); }

    // The fake time: the sum of all `advance` calls so far.
    std::chrono::milliseconds now() const noexcept { return now_; }

private:
    using key = std::pair<std::chrono::milliseconds, std::uint64_t>; // due time, posting number

    bool run_next_due_by(std::chrono::milliseconds limit);

    std::map<key, std::function<void()>> pending_;
    std::chrono::milliseconds now_{0};
    std::uint64_t next_number_ = 0;
};

} // namespace support
