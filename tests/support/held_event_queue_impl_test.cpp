// The event queue back-end that holds actions for a number of turns, which
// the random-use test relies on to let answers arrive late and out of order.

#include "support/held_event_queue_impl.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using support::held_event_queue_impl;

// Gives each test a queue back-end whose waits come from a list, and a log in which the actions
// leave their names as they run.
class held_event_queue_impl_test : public ::testing::Test {
protected:
    std::function<void()> note(std::string name)
    {
        return [this, name] { log.push_back(name); };
    }

    // The holds given to the posts, in order.
    std::deque<int> holds;
    // Takes one entry of holds for each post that is held, and 0 once the list is used up, so
    // tests that don't care about waits can leave it empty.
    held_event_queue_impl impl{[this] {
        const int hold = holds.empty() ? 0 : holds.front();
        if (!holds.empty())
            holds.pop_front();
        return hold;
    }};
    std::vector<std::string> log;
};

TEST_F(held_event_queue_impl_test, each_action_waits_its_turns_and_later_posts_may_run_first)
{
    // Handed out in the order of the posts: a waits 2 turns, b 0 and c 1, so they run as b, c, a.
    holds = {2, 0, 1};
    impl.post(note("a"));
    impl.post(note("b"));
    // The 5000 milliseconds play no part; c waits the 1 turn that holds gives it.
    impl.post_delayed(5000, note("c"));
    EXPECT_TRUE(log.empty()) << "nothing runs inside a post";

    const std::vector<std::vector<std::string>> after_each_turn = {{"b"}, {"b", "c"}, {"b", "c", "a"}};
    for (const auto& expected : after_each_turn) {
        impl.advance();
        EXPECT_EQ(log, expected);
    }
    EXPECT_EQ(impl.held(), 0u);
    EXPECT_EQ(impl.advance(), 0u);
}

TEST_F(held_event_queue_impl_test, an_action_posted_while_a_turn_runs_waits_for_a_later_turn)
{
    impl.post([this] {
        log.push_back("first");
        impl.post(note("posted by first"));
    });
    // The inner post has a wait of 0 as well, yet it is neither run nor counted in this turn,
    // because the due actions were picked out before the first one ran.
    EXPECT_EQ(impl.advance(), 1u);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_EQ(impl.held(), 1u);
    EXPECT_EQ(impl.advance(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "posted by first"}));
}

TEST_F(held_event_queue_impl_test, release_all_runs_everything_held_and_what_it_posts)
{
    // The 9 goes to the action posted during the release. The first round clears 7 and 3 and runs
    // both actions in posting order, not by wait; the second clears the 9.
    holds = {7, 3, 9};
    impl.post(note("late"));
    impl.post([this] {
        log.push_back("early");
        impl.post(note("posted"));
    });
    impl.release_all();
    EXPECT_EQ(log, (std::vector<std::string>{"late", "early", "posted"}));
    EXPECT_EQ(impl.held(), 0u);
}

TEST_F(held_event_queue_impl_test, with_an_immediate_queue_only_delayed_posts_wait_for_turns)
{
    std::vector<std::function<void()>> handed_on;
    // These timers wait 1 turn each, apart from the fixture's holds.
    held_event_queue_impl timers([] { return 1; },
                                 [&](const std::function<void()>& action) { handed_on.push_back(action); });
    timers.post(note("now"));
    timers.post_delayed(10000, note("timer"));
    ASSERT_EQ(handed_on.size(), 1u);
    EXPECT_EQ(timers.held(), 1u);
    EXPECT_TRUE(log.empty()) << "nothing runs inside a post";

    // Stands in for the program's own queue running what it was handed.
    handed_on.front()();
    // Lowers the timer's wait from 1 to 0 without running it; the next call runs it.
    timers.advance();
    EXPECT_EQ(log, std::vector<std::string>{"now"});
    timers.advance();
    EXPECT_EQ(log, (std::vector<std::string>{"now", "timer"}));
}

} // namespace
