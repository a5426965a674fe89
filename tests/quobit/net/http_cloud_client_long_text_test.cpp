// A text action over a long text against a scripted server on 127.0.0.1: its
// body is made, and a long reply read, on workers (here on a queue that the
// test steps by hand), the service sees the same bytes as for a short text,
// and the handle cancels every stage.

#include "quobit/net/http_cloud_client.h"

#include "quobit/async/event_queue.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "support/drain_events.h"
#include "support/manual_event_queue_impl.h"
#include "support/repeated_text.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace quobit::net {
namespace {

using support::recorded_request;
using support::scripted_response;
using answer = async::async_result<std::wstring>;

// One piece of the text with what JSON makes of it: a two-byte and a
// four-byte character (a surrogate pair) and two escapes; enough pieces to
// pass the length that goes out at once, in units and in bytes.
const std::wstring piece = L"ab\u00e9\"\n\xD83D\xDE00";
const std::string piece_json = "ab\xC3\xA9\\\"\\n\xF0\x9F\x98\x80";
constexpr std::size_t pieces = http_cloud_client::text_sent_at_once / 5;

class long_text_action_test : public ::testing::Test {
protected:
    using handle_type = cloud_client::operation_handle;

    long_text_action_test() { make_cloud(); }

    void make_cloud()
    {
        cloud = std::make_unique<http_cloud_client>(http, queue);
        cloud->set_base_url(utf::to_wstring(QString::fromStdString(server.url())));
        cloud->set_user_login(L"ana@example.org");
        cloud->set_user_key(L"key");
    }

    handle_type start(std::optional<answer>& out)
    {
        return cloud->text_action(L"Fix", text, [&out](const answer& result) {
            EXPECT_FALSE(out) << "called twice";
            out = result;
        });
    }

    const std::wstring text = support::repeated(piece, pieces);
    const std::string text_json = support::repeated(piece_json, pieces);
    support::test_http_server server;
    support::manual_event_queue_impl* steps = new support::manual_event_queue_impl;
    async::event_queue queue{std::unique_ptr<async::event_queue_impl>(steps)};
    http_client http{std::make_unique<qt_http_client_impl>()};
    std::unique_ptr<http_cloud_client> cloud;
};

TEST_F(long_text_action_test, body_goes_out_exact_when_made_and_the_answer_arrives_exact)
{
    struct row {
        const char* label;
        std::string answer_json;
        std::wstring expected;
        bool read_later; // on the queue, as a long reply
    };
    const row rows[] = {
        {"long answer", text_json, text, true},
        {"short answer", "ok \\u00e9", L"ok \u00e9", false},
    };
    const std::string expected_body = "{\n    \"prompt\": \"Fix\",\n    \"text\": \"" + text_json + "\"\n}";
    for (const row& r : rows)
        server.on("POST", "/api/ai/ask", {200, "{\"text\": \"" + r.answer_json + "\"}"});
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::size_t before = server.request_count();
        std::optional<answer> out;
        // Dropped at once, as the client: the stages go on to their end.
        start(out).release();
        cloud.reset();

        EXPECT_EQ(server.request_count(), before) << "sent before its body was made";
        EXPECT_EQ(steps->run_pending(), 1u);
        if (r.read_later) {
            ASSERT_TRUE(support::wait_until([&] { return steps->pending_count() == 1; }));
            EXPECT_FALSE(out) << "called back before the reply was read";
            EXPECT_EQ(steps->run_pending(), 1u);
        } else {
            ASSERT_TRUE(support::wait_until([&] { return out.has_value(); }));
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(out->error, L"");
        ASSERT_TRUE(out->value);
        EXPECT_TRUE(*out->value == r.expected) << out->value->size() << " units";

        ASSERT_EQ(server.request_count(), before + 1);
        const recorded_request sent = server.requests().back();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, "/api/ai/ask");
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(sent.header("X-User-Login"), "ana@example.org");
        EXPECT_TRUE(sent.has_header("Request-Id"));
        EXPECT_TRUE(sent.body == expected_body) << sent.body.size() << " bytes";

        EXPECT_EQ(queue.live_operation_count(), 0u);
        EXPECT_EQ(http.live_request_count(), 0u);
        make_cloud();
    }
}

TEST_F(long_text_action_test, cancelled_while_the_body_is_made_sent_or_read_never_calls_back)
{
    enum class stage { body, request, reply };
    struct row {
        const char* label;
        stage cancelled_at;
    };
    const row rows[] = {
        {"while the body is made", stage::body},
        {"while the request is under way", stage::request},
        {"while the reply is read", stage::reply},
    };
    scripted_response held{200, "{\"text\": \"" + text_json + "\"}"};
    held.held = true;
    server.on("POST", "/api/ai/ask", held);
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::size_t before = server.request_count();
        std::optional<answer> out;
        handle_type h = start(out);
        if (r.cancelled_at != stage::body) {
            EXPECT_EQ(steps->run_pending(), 1u);
            ASSERT_TRUE(support::wait_until([&] { return server.request_count() == before + 1; }));
        }
        if (r.cancelled_at == stage::reply) {
            server.release_held();
            ASSERT_TRUE(support::wait_until([&] { return steps->pending_count() == 1; }));
        }
        h.cancel_and_release();
        server.release_held();

        ASSERT_TRUE(support::wait_until([&] { return http.live_request_count() == 0; }));
        steps->run_pending();
        EXPECT_TRUE(support::drain_events());
        EXPECT_FALSE(out);
        EXPECT_EQ(server.request_count(), before + (r.cancelled_at == stage::body ? 0 : 1));
        EXPECT_EQ(queue.live_operation_count(), 0u);
    }
}

} // namespace
} // namespace quobit::net
