#include "quobit/ui/platform/qt_event_queue_impl.h"

#include "quobit/async/event_queue.h"
#include "support/drain_events.h"
#include "support/gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using quobit::async::async_operation_handle;
using quobit::async::event_queue;
using quobit::async::simple_async_operation;
using quobit::ui::qt_event_queue_impl;

namespace {

constexpr int wait_limit_ms = 30000;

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

// Runs the event loop until no work of any back-end runs on a worker, then
// delivers what their completions posted.
bool let_work_end()
{
    return QTest::qWaitFor([] { return qt_event_queue_impl::running_background_work() == 0; }, wait_limit_ms)
        && support::drain_events();
}

// ---------------------------------------------------------------------------
// The same checks for an immediate action and for delayed ones.

struct kind_case {
    const char* name;
    std::optional<std::chrono::milliseconds> delay; // none: post_action

    async_operation_handle<simple_async_operation> post(event_queue& queue, const std::function<void()>& action) const
    {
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
    GetParam().post(*queue, [&] { ++runs; }).release();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue->live_operation_count(), 1u);

    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, wait_limit_ms));
    EXPECT_EQ(queue->live_operation_count(), 0u);
    EXPECT_TRUE(let_pass(GetParam().wait()));
    EXPECT_EQ(runs, 1);
}

TEST_P(qt_event_queue_kind, cancelled_action_is_skipped_when_its_turn_comes)
{
    auto queue = make_queue();
    int runs = 0;
    auto handle = GetParam().post(*queue, [&] { ++runs; });
    handle.cancel();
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
        queue->post_action([&] { log.push_back("a.1"); });
    });
    queue->post_action([&] { log.push_back("b"); });
    queue->post_action([&] { log.push_back("c"); });
    EXPECT_EQ(log.size(), 0u);

    EXPECT_TRUE(QTest::qWaitFor([&] { return queue->live_operation_count() == 0; }, wait_limit_ms));
    EXPECT_EQ(log, (std::vector<std::string>{"earlier event", "a", "b", "c", "a.1"}));
}

// ---------------------------------------------------------------------------
// Background work: on a worker thread, its completion back on the UI thread.

TEST(qt_event_queue_impl, background_work_runs_on_a_worker_and_its_completion_on_a_later_turn_of_the_ui_thread)
{
    auto queue = make_queue();
    const std::thread::id ui_thread = std::this_thread::get_id();
    std::optional<std::thread::id> work_thread;
    std::optional<std::thread::id> done_thread;
    auto handle = queue->post_background([&](const std::atomic<bool>&) { work_thread = std::this_thread::get_id(); },
                                         [&] { done_thread = std::this_thread::get_id(); });
    EXPECT_FALSE(done_thread);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done_thread.has_value(); }, wait_limit_ms));
    ASSERT_TRUE(work_thread);
    EXPECT_NE(*work_thread, ui_thread);
    EXPECT_EQ(*done_thread, ui_thread);
}

// Tests wait for the running work to come to nothing: it counts until its
// completion is on its way, whichever back-end runs it.
TEST(qt_event_queue_impl, running_work_counts_until_its_completion_is_posted)
{
    ASSERT_TRUE(let_work_end());
    const auto held = std::make_shared<support::gate>();
    auto first = make_queue();
    auto second = make_queue();
    bool first_done = false;
    bool second_done = false;
    first->post_background([held](const std::atomic<bool>&) { held->wait(); }, [&] { first_done = true; }).release();
    second->post_background([held](const std::atomic<bool>&) { held->wait(); }, [&] { second_done = true; }).release();
    EXPECT_EQ(qt_event_queue_impl::running_background_work(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting(); }, wait_limit_ms));
    EXPECT_TRUE(support::drain_events());
    EXPECT_EQ(qt_event_queue_impl::running_background_work(), 2);
    EXPECT_FALSE(first_done || second_done);

    held->open();
    ASSERT_TRUE(QTest::qWaitFor([] { return qt_event_queue_impl::running_background_work() == 0; }, wait_limit_ms));
    EXPECT_TRUE(support::drain_events());
    EXPECT_TRUE(first_done);
    EXPECT_TRUE(second_done);
}

TEST(qt_event_queue_impl, cancelling_running_work_tells_it_to_stop_and_runs_no_completion)
{
    auto queue = make_queue();
    std::atomic<bool> started = false;
    std::atomic<bool> stopped = false;
    bool done = false;
    auto handle = queue->post_background(
        [&](const std::atomic<bool>& stop) {
            started = true;
            while (!stop)
                std::this_thread::yield();
            stopped = true;
        },
        [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, wait_limit_ms));
    handle.cancel();
    handle.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped.load(); }, wait_limit_ms));
    EXPECT_TRUE(let_work_end());
    EXPECT_FALSE(done);
    EXPECT_EQ(queue->live_operation_count(), 0u);
}

TEST(qt_event_queue_impl, destroying_the_queue_waits_for_running_work_and_drops_its_completion)
{
    auto queue = make_queue();
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    bool done = false;
    queue
        ->post_background(
            [&](const std::atomic<bool>&) {
                started = true;
                // Still running when the queue goes, most likely.
                std::this_thread::sleep_for(200ms);
                finished = true;
            },
            [&] { done = true; })
        .release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, wait_limit_ms));
    queue.reset();
    EXPECT_TRUE(finished) << "the work had ended before the queue was gone";
    EXPECT_TRUE(let_work_end());
    EXPECT_FALSE(done);
}

// Work that does not return (an open call on a share that no longer answers)
// holds up neither later work nor the end of the program; left behind, it
// reaches nothing of the destroyed queue.
TEST(qt_event_queue_impl, work_that_does_not_return_holds_up_neither_later_work_nor_the_destructor)
{
    const auto held = std::make_shared<support::gate>();
    auto queue = make_queue();
    bool held_done = false;
    bool later_done = false;
    queue->post_background([held](const std::atomic<bool>&) { held->wait(); }, [&] { held_done = true; }).release();
    queue->post_background([](const std::atomic<bool>&) {}, [&] { later_done = true; }).release();
    const bool later_ran = QTest::qWaitFor([&] { return later_done; }, wait_limit_ms);
    // The two threads run side by side: the held one may reach its gate after
    // the later work has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return held->waiting(); }, wait_limit_ms));

    // The queue goes while the work is still held at its gate: quitting
    // never waits for work that may not return.
    queue.reset();
    EXPECT_FALSE(held->passed()) << "the queue waited for the held work to end";
    held->open();
    EXPECT_TRUE(later_ran) << "the later work waited for the work before it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return held->passed(); }, wait_limit_ms));
    EXPECT_TRUE(let_work_end());
    EXPECT_FALSE(held_done);
}

TEST(qt_event_queue_impl, destroyed_queue_drops_a_pending_10000_ms_timer)
{
    auto queue = make_queue();
    auto token = std::make_shared<int>(0);
    bool ran = false;
    queue->post_action_delayed(10000ms, [&ran, token] { ran = true; }).release();
    EXPECT_EQ(token.use_count(), 2);
    queue.reset();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_TRUE(let_pass(0ms));
    EXPECT_FALSE(ran);
}

} // namespace
