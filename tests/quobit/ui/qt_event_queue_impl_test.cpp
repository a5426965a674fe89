/*
 * Checks an event_queue built on the Qt back-end against a real event loop: when posted actions
 * run, in which order, and what becomes of pending ones when they are cancelled or the queue is
 * destroyed. Each test makes its own queue, posts lambdas that write to the test's locals, and
 * then spins the loop until a condition holds. Checks placed before the first spin therefore see
 * the state before delivery. Timers and posted events need a QCoreApplication, so one must exist
 * before the tests run.
 */
#include "quobit/ui/qt_event_queue_impl.h"

#include "quobit/async/event_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using quobit::async::async_operation_handle;
using quobit::async::event_queue;
using quobit::async::simple_async_operation;
using quobit::ui::qt_event_queue_impl;

namespace {

// A ceiling, not a pause: qWaitFor returns once its condition holds, so only a failing wait takes
// all 5 seconds. The sum of delay and after in let_pass has to stay below it.
constexpr int wait_limit_ms = 5000;

std::unique_ptr<event_queue> make_queue()
{
    return std::make_unique<event_queue>(std::make_unique<qt_event_queue_impl>());
}

// Spins the event loop until a plain single-shot timer started now, `after`
// later than `delay`, has fired: by then anything due after `delay` has had
// its turn. Returns false if the loop never got there.
bool let_pass(std::chrono::milliseconds delay, std::chrono::milliseconds after = 100ms)
{
    bool passed = false;
    QTimer::singleShot(delay + after, [&passed] { passed = true; });
    return QTest::qWaitFor([&] { return passed; }, wait_limit_ms);
}

// ---------------------------------------------------------------------------
// The same checks for an immediate action and for delayed ones.

struct kind_case {
    const char* name;
    std::optional<std::chrono::milliseconds> delay; // none: post_action

    async_operation_handle<simple_async_operation> post(event_queue& queue, const std::function<void()>& action) const
    {
        // Tests whether a delay is present, not whether it is zero: 0ms still goes through
        // post_action_delayed.
        return delay ? queue.post_action_delayed(*delay, action) : queue.post_action(action);
    }
    std::chrono::milliseconds wait() const { return delay.value_or(0ms); }
};

std::ostream& operator<<(std::ostream& out, const kind_case& c)
{
    return out << c.name;
}

class qt_event_queue_kind : public ::testing::TestWithParam<kind_case> {};

TEST_P(qt_event_queue_kind, returns_before_running_and_runs_once_on_a_later_turn)
{
    auto queue = make_queue();
    int runs = 0;
    // With the handle released at once, the live count of 1 below comes from the pending action
    // alone.
    GetParam().post(*queue, [&] { ++runs; }).release();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue->live_operation_count(), 1u);

    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, wait_limit_ms));
    EXPECT_EQ(queue->live_operation_count(), 0u);
    // Waits the delay out a second time, so that a repeating timer would show: 120 ms in the 20 ms
    // case.
    EXPECT_TRUE(let_pass(GetParam().wait()));
    EXPECT_EQ(runs, 1);
}

TEST_P(qt_event_queue_kind, cancelled_action_is_skipped_when_its_turn_comes)
{
    auto queue = make_queue();
    int runs = 0;
    auto handle = GetParam().post(*queue, [&] { ++runs; });
    handle.cancel();
    // A skipped action leaves runs at 0, just like one whose turn has not come, so the wait is on
    // finished instead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handle.get()->finished; }, wait_limit_ms));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue->live_operation_count(), 1u) << "the handle still holds it";
    handle.release();
    EXPECT_EQ(queue->live_operation_count(), 0u);
}

TEST_P(qt_event_queue_kind, destroyed_queue_runs_nothing_it_had_posted)
{
    auto queue = make_queue();
    int runs = 0;
    // Every copy of a posted lambda shares this token, so a count of 1 proves that all of them are
    // destroyed, which runs alone could not show.
    auto token = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i)
        GetParam().post(*queue, [&runs, token] { ++runs; }).release();
    GetParam().post(*queue, [&runs, token] { ++runs; }).cancel();

    queue.reset();
    EXPECT_EQ(token.use_count(), 1) << "the pending actions are destroyed with the queue";
    // If an event or timer still reached the destroyed queue, the sanitizer would
    // report it here.
    EXPECT_TRUE(let_pass(GetParam().wait()));
    EXPECT_EQ(runs, 0);
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(all, qt_event_queue_kind,
                         ::testing::Values(kind_case{"post_action", std::nullopt}, kind_case{"delayed_0ms", 0ms},
                                           kind_case{"delayed_20ms", 20ms}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

// Notes the plain events it receives.
class recorder : public QObject {
public:
    explicit recorder(std::vector<std::string>& log) : log_(log) {}
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            log_.push_back("earlier event");
        return QObject::event(event);
    }

private:
    std::vector<std::string>& log_;
};

TEST(qt_event_queue_impl, runs_actions_in_posting_order_after_events_already_posted)
{
    std::vector<std::string> log;
    recorder other(log);
    auto queue = make_queue();
    QCoreApplication::postEvent(&other, new QEvent(QEvent::User), Qt::NormalEventPriority);
    queue->post_action([&] {
        log.push_back("a");
        // Posted while b and c are already queued, so it lands behind them and not straight after
        // a.
        queue->post_action([&] { log.push_back("a.1"); });
    });
    queue->post_action([&] { log.push_back("b"); });
    queue->post_action([&] { log.push_back("c"); });
    EXPECT_EQ(log.size(), 0u);

    EXPECT_TRUE(QTest::qWaitFor([&] { return queue->live_operation_count() == 0; }, wait_limit_ms));
    EXPECT_EQ(log, (std::vector<std::string>{"earlier event", "a", "b", "c", "a.1"}));
}

TEST(qt_event_queue_impl, destroyed_queue_drops_a_pending_10000_ms_timer)
{
    auto queue = make_queue();
    auto token = std::make_shared<int>(0);
    bool ran = false;
    queue->post_action_delayed(10000ms, [&ran, token] { ran = true; }).release();
    // One share is the local token, the other belongs to the pending action.
    EXPECT_EQ(token.use_count(), 2);
    queue.reset();
    EXPECT_EQ(token.use_count(), 1);
    // Waits only 100 ms, far short of the timer's 10 seconds: this shows that destruction does not
    // fire the action early, while the token count shows that it is gone.
    EXPECT_TRUE(let_pass(0ms));
    EXPECT_FALSE(ran);
}

} // namespace
