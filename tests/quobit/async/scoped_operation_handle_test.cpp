/*
 * Checks that a scoped_operation_handle owns its operation: dropping or replacing the handle
 * cancels the operation, moving passes it on, and release() lets it finish alone. The queue tests
 * post actions to a manual_event_queue and then call run_pending(), so a test can act on the
 * handle between posting and running. The HTTP tests use an http_client against a test server and
 * wait for its completions with wait_until. The live operation and request counts show whether
 * what was cancelled or finished has also been freed.
 */
#include "quobit/async/scoped_operation_handle.h"

#include "quobit/async/abstract_async_operation.h"
#include "quobit/net/http_client.h"
#include "quobit/net/qt_http_client_impl.h"
#include "support/manual_event_queue.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

namespace {

using quobit::async::abstract_async_operation;
using quobit::async::async_operation_handle;
using quobit::async::scoped_operation_handle;
using quobit::async::simple_async_operation;
using support::manual_event_queue;

// A copy would leave two owners that each cancel the same operation, so the handle can only be
// moved.
static_assert(!std::is_copy_constructible_v<scoped_operation_handle<abstract_async_operation>>);
static_assert(std::is_nothrow_move_assignable_v<scoped_operation_handle<abstract_async_operation>>);

TEST(scoped_operation_handle, destruction_cancels_and_frees_the_operation)
{
    manual_event_queue queue;
    int runs = 0;
    {
        // The inner block ends the handle's life before run_pending(), while the action is still
        // queued.
        scoped_operation_handle<abstract_async_operation> owner = queue.post_action([&] { ++runs; });
        EXPECT_TRUE(owner);
    }
    queue.impl().run_pending();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(scoped_operation_handle, assignment_cancels_only_the_replaced_operation)
{
    manual_event_queue queue;
    int first = 0;
    int second = 0;
    scoped_operation_handle<abstract_async_operation> owner = queue.post_action([&] { ++first; });
    owner = queue.post_action([&] { ++second; });
    queue.impl().run_pending();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // The counter first is reused here: it was 0 after the cancelled action, so a value of 1 later
    // can only come from this operation surviving the move.
    scoped_operation_handle<abstract_async_operation> other = queue.post_action([&] { ++first; });
    owner = std::move(other);
    EXPECT_FALSE(other);
    queue.impl().run_pending();
    EXPECT_EQ(first, 1) << "a moved-in operation keeps running";
    // The action has run, but owner may still hold its operation; it is emptied so that the handle
    // itself cannot keep the count above 0.
    owner.reset();
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(scoped_operation_handle, release_lets_the_operation_finish)
{
    manual_event_queue queue;
    int runs = 0;
    scoped_operation_handle<simple_async_operation> owner = queue.post_action([&] { ++runs; });
    // Unlike reset(), this empties the handle without cancelling, so the count of 0 below shows
    // that the operation is freed without an owner.
    owner.release();
    EXPECT_FALSE(owner);
    queue.impl().run_pending();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(scoped_operation_handle, reset_and_release_inside_the_queued_action_itself)
{
    manual_event_queue queue;
    int runs = 0;
    // Declared before the action is posted, because the action captures owner by reference and
    // changes it while running.
    scoped_operation_handle<abstract_async_operation> owner;
    owner = queue.post_action([&] {
        ++runs;
        owner.reset(); // the operation is still running: it is freed once the action returns
        // The inner action captures the test's own runs, not a copy inside the outer action, so it
        // stays valid after the outer one is freed. A single run_pending() also runs this newly
        // posted action, hence 2 runs.
        owner = queue.post_action([&] { ++runs; });
        owner.release();
    });
    queue.impl().run_pending();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(scoped_operation_handle, reset_inside_the_http_completion_itself)
{
    support::test_http_server server;
    server.on("GET", "/x", {200, "body"});
    quobit::net::http_client client(std::make_unique<quobit::net::qt_http_client_impl>());

    int calls = 0;
    scoped_operation_handle<abstract_async_operation> owner;
    auto request =
        client.request(quobit::net::http_request_type::GET, server.url("/x"), {}, {}, std::chrono::minutes(10));
    // Set before the move below, as owner sees the request only as an abstract_async_operation.
    // The callback drops the request that is calling it, so the request has to survive until the
    // callback returns.
    request.get()->set_callback([&](const auto&) {
        ++calls;
        owner.reset();
    });
    owner = std::move(request);
    ASSERT_TRUE(support::wait_until([&] { return calls > 0; }));
    EXPECT_FALSE(owner);
    EXPECT_EQ(client.live_request_count(), 0u);
}

TEST(scoped_operation_handle, cancelled_http_request_never_calls_back)
{
    support::test_http_server server;
    support::scripted_response slow{200, "late"};
    // Far longer than the test needs, so the answer cannot arrive before the handle is destroyed.
    slow.delay = std::chrono::seconds(60);
    server.on("GET", "/slow", slow);
    server.on("GET", "/fast", {200, "now"});
    quobit::net::http_client client(std::make_unique<quobit::net::qt_http_client_impl>());

    int calls = 0;
    {
        scoped_operation_handle<abstract_async_operation> owner =
            client.request(quobit::net::http_request_type::GET, server.url("/slow"), {}, {}, std::chrono::minutes(10));
        // owner.get() returns the base type; the cast down is valid because client.request() made
        // the operation.
        static_cast<quobit::net::http_request*>(owner.get())->set_callback([&](const auto&) { ++calls; });
    }
    bool done = false;
    auto sentinel =
        client.request(quobit::net::http_request_type::GET, server.url("/fast"), {}, {}, std::chrono::minutes(10));
    sentinel.get()->set_callback([&](const auto&) { done = true; });
    // The fast request gives a late callback of the slow one time to show up. A count of 1 allows
    // for sentinel, which is still held here, and so requires the cancelled request to be gone.
    ASSERT_TRUE(support::wait_until([&] { return done && client.live_request_count() == 1; }));
    EXPECT_EQ(calls, 0);
}

} // namespace
