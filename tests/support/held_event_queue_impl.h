#pragma once

#include "quobit/async/event_queue_impl.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace support {

// An event queue back-end whose actions wait a number of turns that the test
// counts itself, as the answers of a remote service arrive some time after
// the request and in any order. `hold` tells, at each post, how many calls of
// `advance` the action waits (0: it runs at the next one); a delayed post
// waits the same way, in turns instead of milliseconds.
//
// Given `immediate`, the back-end holds only the delayed posts, and hands the
// others to it at once (to run on the program's own queue, in order with
// everything else posted there): its timers then run out in turns, which the
// test makes as short or as long as it likes.
//
//     quobit::async::event_queue answers(std::make_unique<held_event_queue_impl>([] { return 2; }));
//     ...                               // posts to `answers`
//     impl.advance();                   // nothing runs yet
//     impl.advance();
//     impl.advance();                   // the action runs
//
// Actions never run inside `post`, and only from `advance` or `release_all`.
class held_event_queue_impl : public quobit::async::event_queue_impl {
public:
    using immediate_function = std::function<void(const std::function<void()>& action)>;

    explicit held_event_queue_impl(std::function<int()> hold, immediate_function immediate = {});
    ~held_event_queue_impl() override;

    void post(const std::function<void()>& action) override;
    void post_delayed(int milliseconds, const std::function<void()>& action) override;

    // One turn: runs, in the order they were posted, the actions whose wait
    // has ended; those posted meanwhile wait for later turns. Gives how many ran.
    std::size_t advance();
    // Runs everything held, and what that posts, until nothing is left.
    void release_all();
    std::size_t held() const { return held_.size(); }

private:
    struct held_action {
        int turns_left;
        std::function<void()> action;
    };

    void hold(const std::function<void()>& action);

    std::function<int()> hold_;
    immediate_function immediate_;
    std::vector<held_action> held_;
};

} // namespace support
