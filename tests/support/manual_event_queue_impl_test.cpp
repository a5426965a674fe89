// The hand-stepped event queue back-end that other tests rely on.

#include "support/manual_event_queue_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using support::manual_event_queue_impl;

namespace {

// What ran and the fake time at which it ran, so that one comparison of the log checks both order
// and clock.
struct recorded {
    std::string name;
    std::chrono::milliseconds at;
    bool operator==(const recorded&) const = default;
};

// Lets a failed comparison print entries readably, such as "t300@300".
std::ostream& operator<<(std::ostream& out, const recorded& r)
{
    return out << r.name << "@" << r.at.count();
}

class manual_event_queue_impl_test : public ::testing::Test {
protected:
    // The clock is read when the action runs, not when `note` is called. The action refers to the
    // fixture, which must still exist then.
    std::function<void()> note(std::string name)
    {
        return [this, name] { log.push_back({name, impl.now()}); };
    }

    manual_event_queue_impl impl;
    std::vector<recorded> log;
};

TEST_F(manual_event_queue_impl_test, posting_never_runs_and_run_pending_runs_what_is_due_now)
{
    impl.post(note("a"));
    impl.post_delayed(0, note("b"));
    impl.post_delayed(1, note("later"));
    // This action posts while the queue is running it: one action for the same moment and one for
    // a millisecond later.
    impl.post([this] {
        log.push_back({"c", impl.now()});
        impl.post(note("posted by c"));
        impl.post_delayed(1, note("delayed by c"));
    });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(impl.pending_count(), 4u);

    // The four are "a", "b", "c" and "posted by c". "later" and "delayed by c" remain, both due at
    // 1 ms.
    EXPECT_EQ(impl.run_pending(), 4u);
    EXPECT_EQ(log, (std::vector<recorded>{{"a", 0ms}, {"b", 0ms}, {"c", 0ms}, {"posted by c", 0ms}}));
    EXPECT_EQ(impl.pending_count(), 2u);
    EXPECT_EQ(impl.run_pending(), 0u) << "the clock does not move";
    EXPECT_EQ(impl.now(), 0ms);
}

TEST_F(manual_event_queue_impl_test, run_one_runs_a_single_due_action)
{
    impl.post(note("a"));
    impl.post(note("b"));
    impl.post_delayed(5, note("c"));
    EXPECT_TRUE(impl.run_one());
    EXPECT_EQ(log, (std::vector<recorded>{{"a", 0ms}}));
    EXPECT_TRUE(impl.run_one());
    // "c" is due at 5 ms and the clock still reads 0.
    EXPECT_FALSE(impl.run_one());
    EXPECT_EQ(impl.pending_count(), 1u);
}

TEST_F(manual_event_queue_impl_test, advance_runs_timers_in_due_order_with_the_clock_at_their_time)
{
    impl.post_delayed(300, note("t300"));
    impl.post_delayed(100, [this] {
        log.push_back({"t100", impl.now()});
        impl.post(note("posted at 100"));
        impl.post_delayed(50, note("t150"));
        impl.post_delayed(500, note("t600"));
    });
    impl.post_delayed(100, note("t100 second"));
    impl.post_delayed(-20, note("negative"));

    // "posted at 100" shares its due time with "t100 second" but has a higher posting number, so
    // it runs after it. "t150" is due at 100 + 50, counted from the running action's time and not
    // from the start of the advance. "t300" misses the limit by 1 ms.
    EXPECT_EQ(impl.advance(299ms), 5u);
    EXPECT_EQ(
        log,
        (std::vector<recorded>{
            {"negative", 0ms}, {"t100", 100ms}, {"t100 second", 100ms}, {"posted at 100", 100ms}, {"t150", 150ms}}));
    EXPECT_EQ(impl.now(), 299ms);
    EXPECT_EQ(impl.advance(1ms), 1u);
    EXPECT_EQ(log.back(), (recorded{"t300", 300ms}));
    EXPECT_EQ(impl.advance(10000ms), 1u);
    EXPECT_EQ(log.back(), (recorded{"t600", 600ms}));
    // 299 + 1 + 10000: the clock ends at the full distance, not at the last action's 600 ms.
    EXPECT_EQ(impl.now(), 10300ms);
    EXPECT_EQ(impl.pending_count(), 0u);
}

TEST(manual_event_queue_impl, destruction_drops_unrun_actions)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        manual_event_queue_impl impl;
        impl.post([token, &ran] { ran = true; });
        impl.post_delayed(10000, [token, &ran] { ran = true; });
        // One owner is the test's own `token`, the other two are the copies in the stored actions.
        EXPECT_EQ(token.use_count(), 3);
    }
    EXPECT_FALSE(ran);
    // Back to one owner, so the actions were destroyed and not merely left unrun.
    EXPECT_EQ(token.use_count(), 1);
}

} // namespace
