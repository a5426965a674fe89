/*
 * Sends real requests through http_client and its Qt transport to a scripted test server, and
 * checks when a callback runs, what it receives and how long the client keeps a request alive.
 * Each request reports into a completion_log, and the tests wait on its call count before they
 * read the result. Ownership is followed through live_request_count(), which a request leaves only
 * when both its transfer and its handle are done with it, or when the client is destroyed. Since a
 * missing callback cannot be waited for, tests that expect silence first let later work finish, by
 * a second request or by draining events, and then look at the count.
 */
#include "quobit/net/http_client.h"

#include "quobit/net/qt_http_client_impl.h"
#include "quobit/runtime/logging.h"
#include "support/drain_events.h"
#include "support/log_capture.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quobit::async::abstract_async_operation;
using quobit::async::async_operation_handle;
using quobit::async::async_result;
using quobit::net::http_client;
using quobit::net::http_request;
using quobit::net::http_request_type;
using quobit::net::http_response;
using support::log_capture;
using support::scripted_response;

// Longer than any test waits: no transfer here times out unless a test says so.
constexpr std::chrono::minutes long_wait{10};

// Error texts are wide strings, while captured log lines are narrow, so the text is converted
// before the two are compared.
std::string utf8(const std::wstring& text)
{
    return utf::to_utf8_lossy(text);
}

// Counts the callbacks of one request and keeps the last result.
struct completion_log {
    // A count rather than a flag, so that a second report of the same request shows up as 2.
    int calls = 0;
    // Empty until the first callback, so tests dereference it only after they have seen calls rise
    // above 0.
    std::optional<async_result<http_response>> result;

    // The callback holds the address of this log, so the log must neither move nor die while its
    // request can still report.
    http_request::callback_type callback()
    {
        return [this](const async_result<http_response>& r) {
            ++calls;
            result = r;
        };
    }
};

class HttpClientTest : public ::testing::Test {
protected:
    // Scripts two paths: /slow keeps a transfer pending for as long as a test needs it, and /fast
    // completes right away.
    HttpClientTest()
    {
        scripted_response slow{200, "late"};
        slow.delay = std::chrono::seconds(60); // cut short when the server stops
        server.on("GET", "/slow", slow);
        server.on("GET", "/fast", {200, "now"});
    }

    // The callback is attached after the request has started, so the tests count on no result
    // being reported inside request() itself. A caller that ignores the returned handle releases
    // the request without cancelling it.
    async_operation_handle<http_request> get(const std::string& path, completion_log& log)
    {
        auto handle = client->request(http_request_type::GET, server.url(path), {}, {}, long_wait);
        handle.get()->set_callback(log.callback());
        return handle;
    }

    // Completes a request after everything started earlier has had its chance to report.
    void run_sentinel()
    {
        // The sentinel's handle goes out of scope after its callback, so the helper leaves no live
        // request behind to disturb later counts.
        completion_log sentinel;
        auto handle = get("/fast", sentinel);
        ASSERT_TRUE(support::wait_until([&] { return sentinel.calls > 0; }));
    }

    // The count covers all requests since the server started, not those since this call, so
    // callers pass a running total.
    bool wait_for_server(std::size_t requests)
    {
        return support::wait_until([&] { return server.request_count() >= requests; });
    }

    // Declared before the client and therefore destroyed after it: the client drops its transfers
    // while the server is still there.
    support::test_http_server server;
    std::unique_ptr<http_client> client =
        std::make_unique<http_client>(std::make_unique<quobit::net::qt_http_client_impl>());
};

TEST_F(HttpClientTest, ErrorStatusesArriveAsValuesWithTheirBodyAndAreNotLogged)
{
    server.on("GET", "/api/documents/9", {404, R"({"code": "NOT_FOUND", "message": "No such document"})"});
    server.on("POST", "/api/chat", {500, "upstream exploded"});
    // Captures level, message and source file, separated by bars.
    log_capture log({"http"}, "%l|%v|%s");

    completion_log missing;
    auto first = get("/api/documents/9", missing);
    completion_log broken;
    auto second = client->request(http_request_type::POST, server.url("/api/chat"), {{"Content-Type", "text/plain"}},
                                  "hi", long_wait);
    second.get()->set_callback(broken.callback());
    ASSERT_TRUE(support::wait_until([&] { return missing.calls > 0 && broken.calls > 0; }));

    ASSERT_TRUE(missing.result->value);
    EXPECT_EQ(missing.result->value->status, 404);
    EXPECT_EQ(missing.result->value->body, R"({"code": "NOT_FOUND", "message": "No such document"})");
    ASSERT_TRUE(broken.result->value);
    EXPECT_EQ(broken.result->value->status, 500);
    EXPECT_EQ(broken.result->value->body, "upstream exploded");
    const auto requests = server.requests(); // in either order
    ASSERT_EQ(requests.size(), 2u);
    // The two requests run side by side and may reach the server in either order, so the POST is
    // picked by its method.
    EXPECT_EQ(requests[0].method == "POST" ? requests[0].body : requests[1].body, "hi");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HttpClientTest, FailedTransfersAreErrorsLoggedWithUrlAndMessage)
{
    // Taking the address from a server that really ran gives a well-formed URL whose connection is
    // refused.
    std::string refused_url;
    {
        support::test_http_server gone;
        refused_url = gone.url("/api/me");
    } // stopped: nothing listens on its port any more
    // The body is 5000 bytes long but is cut after 10, so the transfer fails although its status
    // is 200.
    scripted_response cut{200, std::string(5000, 'a')};
    cut.drop_after = 10;
    server.on("GET", "/api/documents/1/content", cut);

    for (const std::string& url : {refused_url, server.url("/api/documents/1/content")}) {
        SCOPED_TRACE(url);
        // A new capture for each URL, so that exactly one line is expected in every round.
        log_capture log({"http"}, "%l|%v|%s");
        completion_log done;
        auto handle = client->request(http_request_type::GET, url, {}, {}, long_wait);
        handle.get()->set_callback(done.callback());
        ASSERT_TRUE(support::wait_until([&] { return done.calls > 0; }));

        EXPECT_EQ(done.calls, 1);
        EXPECT_FALSE(done.result->value);
        ASSERT_FALSE(done.result->error.empty());
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "error|response error " + url + ": " + utf8(done.result->error) + "|http_client.cpp");
    }
}

TEST_F(HttpClientTest, CancelledRequestNeverCallsBack)
{
    // Once before the request left, once while the server holds the reply.
    for (bool reached_server : {false, true}) {
        SCOPED_TRACE(reached_server);
        completion_log done;
        // Earlier rounds and their sentinels have already been counted, so the wait below is for
        // one request more than this.
        const std::size_t before = server.request_count();
        auto handle = get("/slow", done);
        if (reached_server) {
            ASSERT_TRUE(wait_for_server(before + 1));
        }

        handle.cancel();
        // Cancelling does not free the request: the pointer stays valid until release() below.
        http_request* request = handle.get();
        EXPECT_TRUE(request->is_cancelled());
        EXPECT_TRUE(request->is_finished()); // the abort was reported at once, without the callback
        handle.cancel(); // a second cancel does nothing
        handle.release();
        EXPECT_EQ(client->live_request_count(), 0u);

        run_sentinel();
        EXPECT_EQ(done.calls, 0);
    }
}

TEST_F(HttpClientTest, ReleasedRequestStillCallsBackOnceAndIsFreed)
{
    completion_log done;
    get("/fast", done); // the handle is dropped at once, without cancel
    // Dropping the handle leaves the client as sole owner, and the transfer goes on.
    EXPECT_EQ(client->live_request_count(), 1u);

    ASSERT_TRUE(support::wait_until([&] { return done.calls > 0; }));
    // Gives a wrong second callback time to arrive before the count is checked.
    run_sentinel();

    EXPECT_EQ(done.calls, 1);
    ASSERT_TRUE(done.result->value);
    EXPECT_EQ(done.result->value->body, "now");
    EXPECT_EQ(client->live_request_count(), 0u);
}

TEST_F(HttpClientTest, HeldRequestStaysUntilReleasedAndIgnoresLateCancel)
{
    completion_log done;
    auto handle = get("/fast", done);
    ASSERT_TRUE(support::wait_until([&] { return done.calls > 0; }));

    EXPECT_TRUE(handle.get()->is_finished());
    // A finished request still counts as live while a handle holds it.
    EXPECT_EQ(client->live_request_count(), 1u);
    handle.cancel(); // after the callback: nothing happens
    EXPECT_FALSE(handle.get()->is_cancelled());
    EXPECT_EQ(done.calls, 1);

    handle.release();
    EXPECT_EQ(client->live_request_count(), 0u);
}

TEST_F(HttpClientTest, CallbackMayDropItsOwnHandleAndStartAnother)
{
    // Kept behind a pointer so that the callback can destroy the handle by reset().
    auto handle = std::make_unique<async_operation_handle<http_request>>();
    completion_log second;
    async_operation_handle<http_request> next;
    // Starts at a value no count here reaches, so the 0 expected later can only come from the
    // callback.
    std::size_t live_after_drop = 99;
    bool first_called = false;

    *handle = client->request(http_request_type::GET, server.url("/fast"), {}, {}, long_wait);
    // The body goes on using its captures after the request it was set on has been freed, so the
    // callable has to outlive that request. It also calls back into the client, which must allow a
    // new request at this point.
    handle->get()->set_callback([&](const async_result<http_response>& result) {
        first_called = true;
        EXPECT_TRUE(result.value);
        handle.reset(); // releases the finished request: freed right here
        live_after_drop = client->live_request_count();
        next = get("/fast", second);
    });

    ASSERT_TRUE(support::wait_until([&] { return second.calls > 0; }));
    EXPECT_TRUE(first_called);
    EXPECT_EQ(live_after_drop, 0u);
    ASSERT_TRUE(second.result->value);
    next.release();
    EXPECT_EQ(client->live_request_count(), 0u);
}

TEST_F(HttpClientTest, HandleConvertsToTheGenericOperationHandle)
{
    completion_log done;
    // The typed handle is a temporary, so from here on the generic handle alone holds the request.
    async_operation_handle<abstract_async_operation> generic = get("/slow", done);
    ASSERT_TRUE(wait_for_server(1));

    generic.cancel_and_release();

    EXPECT_EQ(client->live_request_count(), 0u);
    run_sentinel();
    EXPECT_EQ(done.calls, 0);
}

TEST_F(HttpClientTest, DestroyingTheClientFreesLiveRequestsWithoutCallbacks)
{
    completion_log in_flight[3];
    // Taken by reference, because the callbacks keep the address of the array element.
    for (auto& log : in_flight)
        get("/slow", log); // released at once: only the client holds them
    completion_log finished;
    auto held = get("/fast", finished);
    ASSERT_TRUE(support::wait_until([&] { return finished.calls > 0; }));
    // Three slow requests and the fast one: all have reached the server, so the client is
    // destroyed in mid-transfer.
    ASSERT_TRUE(wait_for_server(4));
    EXPECT_EQ(client->live_request_count(), 4u);

    // Without this, the handle would still refer to the request when it is destroyed at the end of
    // the test, after the client has gone.
    held.detach(); // its holder is gone; the client still owns it
    client.reset();

    // Whatever the event loop still has for the dead transfers reaches no one.
    ASSERT_TRUE(support::drain_events());
    for (const auto& log : in_flight) {
        EXPECT_EQ(log.calls, 0);
    }
    EXPECT_EQ(finished.calls, 1);
}

// At the end of the program: running transfers stop without callbacks, held
// requests stay valid until their holders let go, and no new request starts.
TEST_F(HttpClientTest, ShutDownStopsRunningTransfersAndRefusesNewRequests)
{
    completion_log released;
    get("/slow", released); // released at once: freed by the shutdown's abort
    completion_log held_log;
    auto held = get("/slow", held_log);
    ASSERT_TRUE(wait_for_server(2));
    EXPECT_EQ(client->live_request_count(), 2u);

    client->shut_down();
    // The released request is gone, while the held one remains, cancelled but readable.
    EXPECT_EQ(client->live_request_count(), 1u);
    EXPECT_TRUE(held.get()->is_cancelled());
    EXPECT_TRUE(held.get()->is_finished());
    EXPECT_THROW(client->request(http_request_type::GET, server.url("/fast"), {}, {}, long_wait), std::logic_error);
    // The refused request has left no entry behind.
    EXPECT_EQ(client->live_request_count(), 1u);

    held.release();
    EXPECT_EQ(client->live_request_count(), 0u);
    // A sentinel request would be refused after the shutdown, so pending events are drained
    // instead.
    ASSERT_TRUE(support::drain_events());
    EXPECT_EQ(released.calls, 0);
    EXPECT_EQ(held_log.calls, 0);
}

} // namespace
