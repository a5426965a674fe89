/*
 * Checks the event queue on a back-end driven by hand with a fake clock, so no test waits for real
 * time. Posting stores an operation and gives the back-end a runner; run_pending or advance fires
 * the runners, which skip cancelled actions and mark the operation finished. An operation is freed
 * once it has finished and its handle is released, in either order. The tests go through those
 * states, then actions that touch the queue or their own handle while running, delays, destruction
 * of the queue, background work and a back-end that throws.
 */
#include "quobit/async/event_queue.h"

#include "support/manual_event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using quobit::async::async_operation_handle;
using quobit::async::event_queue;
using quobit::async::simple_async_operation;
using support::manual_event_queue;

namespace {

// ---------------------------------------------------------------------------
// The life of one operation: every combination of cancel and release before and
// after its runner fires, for immediate and for delayed actions.

enum class post_kind { immediate, delayed };

// One path through the life of an operation and the counts it must leave. The same numbers hold
// for both kinds of posting.
struct lifecycle_case {
    const char* name;
    bool cancel_before; // cancel before the runner fires
    bool release_before; // release before the runner fires
    bool cancel_after; // cancel after the runner fired
    bool release_after; // release after the runner fired
    int expected_runs;
    std::size_t live_after_run; // operations left once the runner fired
    std::size_t live_at_end; // ... and after the "after" steps, handle still in scope
};

// Lets the test framework print a case by its name and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const lifecycle_case& c)
{
    return out << c.name;
}

// Two rules produce the numbers. The action runs unless it was cancelled before its turn; a later
// cancel changes nothing. After the run the operation is still alive only if its handle was not
// released, so live is 0 from the moment both have happened.
const lifecycle_case lifecycle_cases[] = {
    // name                          cb     rb     ca     ra    runs live live
    {"held_never_released", false, false, false, false, 1, 1, 1},
    {"released_before_run", false, true, false, false, 1, 0, 0},
    {"released_after_run", false, false, false, true, 1, 1, 0},
    {"cancelled_before_run_held", true, false, false, false, 0, 1, 1},
    {"cancelled_before_run_released_before", true, true, false, false, 0, 0, 0},
    {"cancelled_before_run_released_after", true, false, false, true, 0, 1, 0},
    {"cancelled_after_run", false, false, true, false, 1, 1, 1},
    {"cancelled_after_run_then_released", false, false, true, true, 1, 1, 0},
};

// Each of the eight rows runs with both kinds of posting, sixteen tests in all.
class operation_lifecycle : public ::testing::TestWithParam<std::tuple<lifecycle_case, post_kind>> {};

TEST_P(operation_lifecycle, follows_the_state_table)
{
    const auto& [c, kind] = GetParam();
    manual_event_queue queue;
    // Declared outside the inner block so that it can be checked again after the handle is gone.
    int runs = 0;
    {
        // Both calls return the same handle type, which the conditional needs. The delay costs no
        // time because the clock is fake.
        auto handle = kind == post_kind::immediate ? queue.post_action([&] { ++runs; })
                                                   : queue.post_action_delayed(10000ms, [&] { ++runs; });
        ASSERT_TRUE(handle);
        EXPECT_EQ(runs, 0) << "posting never runs the action";
        EXPECT_EQ(queue.live_operation_count(), 1u);
        // This counts the runners waiting in the back-end, while the line above counts the
        // operations the queue itself keeps.
        EXPECT_EQ(queue.impl().pending_count(), 1u);

        if (c.cancel_before)
            handle.cancel();
        if (c.release_before) {
            // From here on the queue alone is responsible for freeing the operation, which it does
            // after the runner has fired.
            handle.release();
            EXPECT_FALSE(handle);
            EXPECT_EQ(queue.live_operation_count(), 1u) << "a queued operation is not freed by release";
        }

        // The clock moves by exactly the delay that was posted, just enough to make the delayed
        // runner due.
        const std::size_t ran =
            kind == post_kind::immediate ? queue.impl().run_pending() : queue.impl().advance(10000ms);
        EXPECT_EQ(ran, 1u) << "the runner fires even for a cancelled operation";
        EXPECT_EQ(runs, c.expected_runs);
        EXPECT_EQ(queue.live_operation_count(), c.live_after_run);
        // In the rows that released early the handle is empty, and there is no operation left to
        // look at.
        if (handle) {
            // A cancelled operation counts as finished too. Otherwise a later release would not
            // free it.
            EXPECT_TRUE(handle.get()->finished);
            EXPECT_FALSE(handle.get()->released);
        }

        // The action has already run or been skipped, so this must change neither count.
        if (c.cancel_after)
            handle.cancel();
        if (c.release_after)
            handle.release();
        EXPECT_EQ(runs, c.expected_runs);
        EXPECT_EQ(queue.live_operation_count(), c.live_at_end);
        EXPECT_EQ(queue.impl().pending_count(), 0u);
    }
    // The rows that never release end the block with one live operation; the destructor of the
    // handle has to remove it.
    EXPECT_EQ(queue.live_operation_count(), 0u) << "dropping the handle frees the finished operation";
    EXPECT_EQ(runs, c.expected_runs);
}

INSTANTIATE_TEST_SUITE_P(all, operation_lifecycle,
                         ::testing::Combine(::testing::ValuesIn(lifecycle_cases),
                                            ::testing::Values(post_kind::immediate, post_kind::delayed)),
                         [](const auto& info) {
                             // Test names must be unique, so the kind is appended, as in
                             // held_never_released_delayed.
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) == post_kind::immediate ? "_immediate" : "_delayed");
                         });

// ---------------------------------------------------------------------------

TEST(event_queue, runs_actions_in_posting_order_and_posts_from_actions_after_those_queued)
{
    manual_event_queue queue;
    std::vector<std::string> order;
    // The returned handle is dropped at once, which releases the operation but does not cancel it,
    // so the action still runs.
    queue.post_action([&] {
        order.push_back("a");
        queue.post_action([&] { order.push_back("a.1"); });
        queue.post_action([&] { order.push_back("a.2"); });
    });
    queue.post_action([&] { order.push_back("b"); });
    queue.post_action([&] { order.push_back("c"); });

    EXPECT_TRUE(order.empty());
    // The count includes actions posted during the run: three from outside and two from inside
    // "a". Those two went to the back of the queue, behind "b" and "c".
    EXPECT_EQ(queue.impl().run_pending(), 5u);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "a.1", "a.2"}));
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(event_queue, action_posting_many_actions_while_running_keeps_every_operation_sound)
{
    // The posts make the list of operations grow (and move) while the runner of
    // the first action is still on the stack.
    manual_event_queue queue;
    int runs = 0;
    // This handle is kept, so the first operation can be inspected after the list has grown around
    // it.
    auto handle = queue.post_action([&] {
        for (int i = 0; i < 200; ++i)
            queue.post_action([&] { ++runs; });
        // Each inner handle was dropped at once, yet its operation is still queued: 200 of them
        // plus the running one.
        EXPECT_EQ(queue.live_operation_count(), 201u);
    });
    EXPECT_EQ(queue.impl().run_pending(), 201u);
    EXPECT_EQ(runs, 200);
    EXPECT_EQ(queue.live_operation_count(), 1u) << "only the held operation is left";
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle.get()->finished);
}

TEST(event_queue, action_that_drops_its_own_handle_is_freed_right_after_it_returns)
{
    manual_event_queue queue;
    // Declared before the action that captures it, and filled only when posting returns. That
    // works because posting never runs the action itself.
    async_operation_handle<simple_async_operation> own;
    simple_async_operation* operation = nullptr;
    bool ran = false;
    own = queue.post_action([&] {
        // Freeing the operation here would destroy the very function object that is executing. The
        // release may only set a flag and leave the freeing to the runner.
        own = {}; // drop the handle of the running operation
        EXPECT_EQ(queue.live_operation_count(), 1u) << "still alive while its action runs";
        // The operation is marked finished after its action returns, not before it is called.
        EXPECT_FALSE(operation->finished);
        EXPECT_TRUE(operation->released);
        ran = true;
    });
    // Stored after posting but before the queue runs, so the action sees a valid pointer.
    operation = own.get();
    EXPECT_EQ(queue.impl().run_pending(), 1u);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(own);
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(event_queue, action_that_replaces_its_own_handle_keeps_the_new_operation_only)
{
    // The owner rule from inside a running action: start the new operation, then
    // cancel and release the old (running) one; cancelling it then changes nothing.
    manual_event_queue queue;
    async_operation_handle<simple_async_operation> pending;
    int first = 0, second = 0;
    pending = queue.post_action([&] {
        ++first;
        // The new operation is stored in a local first, because the shared handle still refers to
        // the running one.
        auto next = queue.post_action([&] { ++second; });
        // The running operation is only flagged here, since its action is still on the stack. The
        // handle is empty afterwards and can take the new one.
        pending.cancel_and_release();
        pending = std::move(next);
    });
    // One runner for the first action and one for the action it posted.
    EXPECT_EQ(queue.impl().run_pending(), 2u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The first operation was freed after its action returned; the second has finished but is
    // still held.
    EXPECT_EQ(queue.live_operation_count(), 1u);
    pending.release();
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(event_queue, empty_action_finishes_and_is_freed_like_any_other)
{
    manual_event_queue queue;
    // Calling an empty std::function throws std::bad_function_call, so the runner has to test for
    // it. The three posts cover a held handle, an explicit release and a delayed action.
    auto held = queue.post_action({});
    queue.post_action(std::function<void()>{}).release();
    queue.post_action_delayed(5ms, {});
    EXPECT_EQ(queue.live_operation_count(), 3u);

    // Moving the clock also fires what was posted without delay, so all three runners count.
    EXPECT_EQ(queue.impl().advance(5ms), 3u);
    EXPECT_TRUE(held.get()->finished);
    EXPECT_EQ(queue.live_operation_count(), 1u);
    held.release();
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

// ---------------------------------------------------------------------------
// Delayed actions on the fake clock.

TEST(event_queue, delayed_action_runs_at_10000_ms_and_not_before)
{
    manual_event_queue queue;
    int runs = 0;
    queue.post_action_delayed(10000ms, [&] { ++runs; });
    // Only runners that are due are fired, and at time 0 this one is not.
    EXPECT_EQ(queue.impl().run_pending(), 0u);
    // One millisecond short of the delay nothing may run; the next step reaches it exactly.
    EXPECT_EQ(queue.impl().advance(9999ms), 0u);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue.impl().advance(1ms), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.impl().now(), 10000ms);
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(event_queue, replacing_a_pending_delayed_action_leaves_only_the_last_one_to_run)
{
    // The autosave pattern: every edit starts a new 10000 ms wait, then cancels and
    // releases the previous one. The earlier timers still fire but do nothing.
    manual_event_queue queue;
    std::vector<int> saves;
    async_operation_handle<simple_async_operation> pending;
    // One edit of the document. On the first call the handle is still empty, and cancelling it
    // does nothing.
    auto edit = [&](int number) {
        // The number is captured by value because this function returns long before the timer
        // fires.
        auto next = queue.post_action_delayed(10000ms, [&saves, number] { saves.push_back(number); });
        // The cancel is needed as well as the release: a released operation still runs, and each
        // edit would then lead to its own save.
        pending.cancel_and_release();
        pending = std::move(next);
    };

    // The edits happen at 0, 4000 and 7000 ms, so their timers are due at 10000, 14000 and 17000
    // ms.
    edit(1);
    queue.impl().advance(4000ms);
    edit(2);
    queue.impl().advance(3000ms);
    edit(3);
    EXPECT_EQ(queue.live_operation_count(), 3u) << "cancelled timers still occupy the list";

    EXPECT_EQ(queue.impl().advance(3000ms), 1u); // edit 1's timer fires at 10000 ms and is skipped
    EXPECT_EQ(queue.impl().advance(4000ms), 1u); // edit 2's at 14000 ms, skipped
    // Two timers have fired by 14000 ms without a save, and each freed its operation, which leaves
    // only the third.
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(queue.live_operation_count(), 1u);
    // This brings the clock to 16999 ms, one millisecond before the last timer.
    EXPECT_EQ(queue.impl().advance(2999ms), 0u);
    EXPECT_EQ(queue.impl().advance(1ms), 1u); // edit 3's at 17000 ms
    EXPECT_EQ(saves, std::vector<int>{3});
    EXPECT_EQ(queue.live_operation_count(), 1u) << "held by `pending` until dropped";
}

// The requested delay and the moment the action must run. The two differ for negative delays and
// for those too large for an int.
struct delay_case {
    const char* name;
    std::chrono::milliseconds delay;
    std::chrono::milliseconds due_at; // the fake time at which the action runs
};

std::ostream& operator<<(std::ostream& out, const delay_case& c)
{
    return out << c.name;
}

class event_queue_delay : public ::testing::TestWithParam<delay_case> {};

TEST_P(event_queue_delay, runs_once_the_delay_has_passed)
{
    const delay_case& c = GetParam();
    manual_event_queue queue;
    std::optional<std::chrono::milliseconds> ran_at;
    // The action records the fake time, so the test can tell exactly when it ran and not only that
    // it did.
    queue.post_action_delayed(c.delay, [&] { ran_at = queue.impl().now(); });
    EXPECT_FALSE(ran_at);
    // A delay due at once has no earlier moment to check.
    if (c.due_at > 0ms) {
        queue.impl().advance(c.due_at - 1ms);
        EXPECT_FALSE(ran_at) << "ran before its time";
    }
    // Moves by what is left: 1 ms after the check above, or 0 ms for the actions due at once.
    queue.impl().advance(c.due_at - queue.impl().now());
    ASSERT_TRUE(ran_at);
    EXPECT_EQ(*ran_at, c.due_at);
}

// The back-end takes the delay as an int, so this is the longest wait it can be given.
constexpr std::chrono::milliseconds int_max_ms{INT_MAX};

// The two values beyond an int catch different mistakes in narrowing. Kept to 32 bits, 2^32 + 5
// becomes 5 and would run far too early, while 2^31 + 5 becomes -2147483643 and would run at once.
INSTANTIATE_TEST_SUITE_P(all, event_queue_delay,
                         ::testing::Values(delay_case{"zero", 0ms, 0ms}, delay_case{"one", 1ms, 1ms},
                                           delay_case{"autosave", 10000ms, 10000ms},
                                           // as soon as possible, never "never"
                                           delay_case{"negative", -5ms, 0ms},
                                           delay_case{"largest_int", int_max_ms, int_max_ms},
                                           // beyond an int the delay is cut to the largest int, not
                                           // wrapped into a short (2^32 + 5 into 5) or a negative one
                                           delay_case{"beyond_int_not_wrapped_to_short",
                                                      std::chrono::milliseconds{(1LL << 32) + 5}, int_max_ms},
                                           delay_case{"beyond_int_not_wrapped_to_negative",
                                                      std::chrono::milliseconds{(1LL << 31) + 5}, int_max_ms}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Destroying the queue.

TEST(event_queue, destroying_the_queue_drops_pending_and_delayed_actions_unrun)
{
    int runs = 0;
    // Its use count shows how many copies of the action still exist; 1 means only this variable is
    // left.
    auto token = std::make_shared<int>(0); // every copy of the action holds it
    // Held by pointer so that the test can destroy the queue and still inspect the counters.
    auto queue = std::make_unique<manual_event_queue>();
    {
        // The action itself holds the token, so it lives in an inner block. Otherwise the count
        // could not fall to 1 at the end.
        auto action = [&runs, token] { ++runs; };
        queue->post_action(action);
        queue->post_action_delayed(10000ms, action);
        // Cancelling does not take an operation off the list, so this one is counted below as
        // well.
        queue->post_action_delayed(1ms, action).cancel();
        // A delay of zero still waits for its turn and must be dropped like the others.
        queue->post_action_delayed(0ms, action);
    }
    EXPECT_EQ(queue->live_operation_count(), 4u);
    EXPECT_EQ(queue->impl().pending_count(), 4u);
    EXPECT_GT(token.use_count(), 1);

    queue.reset();
    EXPECT_EQ(runs, 0) << "no pending action runs on destruction";
    EXPECT_EQ(token.use_count(), 1) << "the actions and what they hold are destroyed";
}

TEST(event_queue, destroying_the_queue_copes_with_actions_that_hold_handles_of_pending_operations)
{
    // Destroying a pending action destroys the handles it captured, which release
    // their operations: other operations of the same queue, before or after it in
    // the list, finished or not, or its own.
    using shared_handle = std::shared_ptr<async_operation_handle<simple_async_operation>>;
    int runs = 0;
    auto queue = std::make_unique<manual_event_queue>();

    // This operation has already run but stays in the list because its handle is held, so
    // destruction also meets a finished one.
    auto finished = std::make_shared<async_operation_handle<simple_async_operation>>(queue->post_action({}));
    EXPECT_EQ(queue->impl().run_pending(), 1u);
    shared_handle earlier = std::make_shared<async_operation_handle<simple_async_operation>>(
        queue->post_action_delayed(50ms, [&] { ++runs; }));
    // The handle has to exist before the action can capture it and is filled on the next line. The
    // action then owns the handle of its own operation, a cycle that ends only when the action is
    // destroyed.
    shared_handle self = std::make_shared<async_operation_handle<simple_async_operation>>();
    *self = queue->post_action([&runs, earlier, self] { ++runs; });
    // Captured while still empty and filled two lines below, so this action holds the handle of an
    // operation that comes after its own in the list.
    shared_handle later = std::make_shared<async_operation_handle<simple_async_operation>>();
    queue->post_action_delayed(10000ms, [&runs, later, finished] { ++runs; }).release();
    *later = queue->post_action([&] { ++runs; });
    // One finished operation and four waiting ones: the earlier, the one holding itself, the
    // delayed one and the later.
    EXPECT_EQ(queue->live_operation_count(), 5u);

    // Weak pointers do not keep the handles alive, so they can tell afterwards whether each was
    // destroyed.
    const std::weak_ptr<void> watched[] = {finished, earlier, self, later};
    // From here on the handles are owned only by actions inside the queue, and destroying the
    // queue must free them all.
    finished.reset();
    earlier.reset();
    self.reset();
    later.reset();

    // Freeing one action can release other operations in the list while the list is being taken
    // down, so the queue must cope with being entered again at this point.
    queue.reset();
    EXPECT_EQ(runs, 0);
    for (const auto& w : watched) {
        EXPECT_TRUE(w.expired());
    }
}

// ---------------------------------------------------------------------------
// Background work over a back-end without threads of its own: the work and then
// its completion run on a later turn.

TEST(event_queue, background_work_and_then_its_completion_run_on_a_later_turn)
{
    manual_event_queue queue;
    std::vector<std::string> log;
    // The work gets a flag that tells it to stop, and the completion runs after the work. Both
    // write to one log, which shows their order.
    auto handle = queue.post_background(
        [&](const std::atomic<bool>& stop) { log.push_back(stop ? "work told to stop" : "work"); },
        [&] { log.push_back("done"); });
    EXPECT_TRUE(log.empty());
    // The work and its completion share a single runner, hence a count of 1 for two log entries.
    EXPECT_EQ(queue.impl().run_pending(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"work", "done"}));
    // The operation finished during the run, so this release frees it at once.
    handle.release();
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(event_queue, cancelled_background_work_is_told_to_stop_and_its_completion_never_runs)
{
    manual_event_queue queue;
    std::vector<std::string> log;
    auto token = std::make_shared<int>(0);
    auto handle = queue.post_background(
        [&log, token](const std::atomic<bool>& stop) { log.push_back(stop ? "work told to stop" : "work"); },
        [&log, token] { log.push_back("done"); });
    // The work has not started yet. It will still be called, but with its stop flag set, so the
    // work itself must look at the flag to end early.
    handle.cancel();
    handle.release();
    queue.impl().run_pending();
    EXPECT_EQ(log, (std::vector<std::string>{"work told to stop"}));
    EXPECT_EQ(queue.live_operation_count(), 0u);
    // Both functions held a copy of the token, so a count of 1 shows that neither outlived the
    // operation.
    EXPECT_EQ(token.use_count(), 1) << "the work and the completion are gone";
}

// ---------------------------------------------------------------------------

// A back-end whose posting fails.
class failing_impl : public quobit::async::event_queue_impl {
public:
    // Throws before storing anything, so the back-end keeps no copy of the runner.
    void post(const std::function<void()>&) override { throw std::runtime_error("post failed"); }
    void post_delayed(int, const std::function<void()>&) override { throw std::runtime_error("post failed"); }
};

TEST(event_queue, failed_posting_leaves_no_operation_behind)
{
    // Built directly on the failing back-end, without the hand-driven queue the other tests use.
    event_queue queue(std::make_unique<failing_impl>());
    auto token = std::make_shared<int>(0);
    // The exception means the caller never gets a handle, so nobody could release the operation
    // later. The queue has to take it off its list before the exception leaves.
    EXPECT_THROW(queue.post_action([token] {}), std::runtime_error);
    EXPECT_THROW(queue.post_action_delayed(10ms, [token] {}), std::runtime_error);
    EXPECT_EQ(queue.live_operation_count(), 0u);
    EXPECT_EQ(token.use_count(), 1) << "the operation and its copy of the action are gone";
}

} // namespace
