// The HTTP cloud client against a scripted server on 127.0.0.1: what goes on
// the wire for each operation, and how each kind of reply reaches the caller.

#include "quobit/net/http_cloud_client.h"

#include "quobit/async/event_queue.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/net/server_error_message.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/drain_events.h"
#include "support/log_capture.h"
#include "support/recording_http_transport.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quobit::net {
namespace {

using support::recorded_request;
using support::scripted_response;
using handle = cloud_client::operation_handle;

// Goes through QString to UTF-8, so letters outside ASCII survive and can be compared with what
// the server received.
std::string narrow(const std::wstring& text)
{
    return utf::to_qstring(text).toStdString();
}

// The reverse of narrow: reads the bytes as UTF-8, not one character per byte.
std::wstring wide(const std::string& text)
{
    return utf::to_wstring(QString::fromStdString(text));
}

// The outcome of one operation as text: "error: " and the message, or a short
// account of the value.
using outcome = std::optional<std::string>;

// Makes a callback that stores its result as text in `out`. It holds `out` by reference, so the
// outcome must live until the operation has answered or been cancelled. `describe` is copied into
// it and sees the value only on success.
template <class T, class Describe>
cloud_client::callback_type<T> record(outcome& out, Describe describe)
{
    return [&out, describe](const async::async_result<T>& result) {
        // An outcome that is already filled means a second call, which breaks the promise of one
        // answer per operation.
        EXPECT_FALSE(out) << "called twice";
        out = result.value ? describe(*result.value) : "error: " + narrow(result.error);
    };
}

// For tests that care only whether the operation succeeded: each value becomes "ok", and errors
// keep their text. T has to be written out at the call, as nothing in the arguments reveals it.
template <class T>
cloud_client::callback_type<T> record(outcome& out)
{
    return record<T>(out, [](const T&) { return std::string("ok"); });
}

// Runs the client against a real local server through Qt's network stack and event queue. Tests
// start operations, wait on their outcomes, and then look at what the server recorded.
class http_cloud_client_test : public ::testing::Test {
protected:
    // The default initialisers below have run by now, so the client exists. Only the base URL is
    // set; tests that need credentials set them themselves.
    http_cloud_client_test() { cloud->set_base_url(wide(server.url())); }

    // Lets events run until the operation has answered; the result tells whether it did, so
    // callers wrap it in ASSERT_TRUE before reading the outcome.
    bool wait_for(const outcome& out)
    {
        return support::wait_until([&] { return out.has_value(); });
    }

    // The transport's own error text for a request to `url`, as the HTTP client reports it.
    std::string transport_error(const std::string& method, const std::string& url)
    {
        // Set on any reply, so a request that succeeds leaves an empty message and the function
        // returns a bare "error: ". The caller checks for that.
        std::optional<std::wstring> error;
        // Every method other than GET is sent as POST, which covers the methods in the reader
        // table. The long timeout keeps a time-out from replacing the error that is wanted.
        auto request = http.request(method == "GET" ? http_request_type::GET : http_request_type::POST, url, {}, {},
                                    std::chrono::minutes(10));
        request.get()->set_callback([&](const async::async_result<http_response>& r) { error = r.error; });
        EXPECT_TRUE(support::wait_until([&] { return error.has_value(); }));
        return "error: " + narrow(error.value_or(L"?"));
    }

    // The cloud client is built from the HTTP client and the queue and must come after them. It
    // sits in a unique_ptr so that a test can destroy it while requests are still under way.
    support::test_http_server server;
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    http_client http{std::make_unique<qt_http_client_impl>()};
    std::unique_ptr<http_cloud_client> cloud = std::make_unique<http_cloud_client>(http, queue);
};

// ---------------------------------------------------------------------------
// Requests

TEST_F(http_cloud_client_test, every_operation_sends_its_method_path_headers_and_body)
{
    // What one operation must put on the wire. The reply does not matter here: the server has no
    // script for these paths, and any outcome ends the wait.
    struct row {
        const char* label;
        std::function<handle(cloud_client&, outcome&)> start;
        const char* method;
        const char* path;
        // An empty string demands that the header is missing, which is different from a header
        // with an empty value.
        const char* content_type; // empty: none
        // Whether the login and key headers must be present. They are set on the client for every
        // row, so false proves that the operation leaves them out.
        bool credentials;
        bool request_id;
        std::string body;
    };
    using access = cloud_client::access_mode;
    const std::vector<row> rows = {
        {"text_action",
         [](cloud_client& c, outcome& o) { return c.text_action(L"Fix", L"teh \u00e9", record<std::wstring>(o)); },
         "POST", "/api/ai/ask", "application/json", true, true,
         "{\n    \"prompt\": \"Fix\",\n    \"text\": \"teh \xC3\xA9\"\n}"},
        {"create_chat", [](cloud_client& c, outcome& o) { return c.create_chat(record<std::wstring>(o)); }, "POST",
         "/api/chat", "", true, false, ""},
        {"send_chat_message",
         [](cloud_client& c, outcome& o) { return c.send_chat_message(L"chat-1", L"Hi", record<std::wstring>(o)); },
         "POST", "/api/chat/chat-1/message", "application/json", true, true, "{\n    \"text\": \"Hi\"\n}"},
        {"send_tools_message",
         [](cloud_client& c, outcome& o) {
             // The empty second argument adds nothing to the body; the text becomes the only item,
             // a message with the role "user".
             return c.send_tools_message(L"chat-1", {}, L"Hi", access::write,
                                         record<cloud_client::tools_message_response>(o));
         },
         "POST", "/api/chat/chat-1/message/tools", "application/json", true, true,
         R"({
    "access_mode": "write",
    "items": [
        {
            "content": "Hi",
            "role": "user",
            "type": "message"
        }
    ]
})"},
        {"send_tools_result",
         [](cloud_client& c, outcome& o) {
             // The call id is already UTF-8 and must come out with the same bytes, while the wide
             // strings beside it are converted on the way.
             return c.send_tools_result(L"chat-1", "call_\xC3\xA9", L"get_text", L"ok", access::read,
                                        record<cloud_client::tools_message_response>(o));
         },
         "POST", "/api/chat/chat-1/message/tools", "application/json", true, true,
         "{\n    \"access_mode\": \"read\",\n    \"items\": [\n        {\n            \"callId\": \"call_\xC3\xA9\",\n"
         "            \"content\": \"ok\",\n            \"toolName\": \"get_text\",\n"
         "            \"type\": \"tool_result\"\n        }\n    ]\n}"},
        {"get_chat_log",
         [](cloud_client& c, outcome& o) {
             return c.get_chat_log(L"chat-1", record<std::vector<cloud_client::chat_message>>(o));
         },
         "GET", "/api/chat/chat-1/log", "", true, false, ""},
        {"get_me", [](cloud_client& c, outcome& o) { return c.get_me(record<cloud_client::user_info>(o)); }, "GET",
         "/api/me", "", true, false, ""},
        {"try_get_me",
         [](cloud_client& c, outcome& o) { return c.try_get_me(record<cloud_client::try_get_me_result>(o)); }, "GET",
         "/api/me", "", true, false, ""},
        {"update_user_info",
         [](cloud_client& c, outcome& o) { return c.update_user_info({L""}, record<cloud_client::user_info>(o)); },
         "PATCH", "/api/me", "application/json", true, false, "{\n    \"name\": \"\"\n}"},
        {"register_user with an invite",
         [](cloud_client& c, outcome& o) {
             // The spaces around the password are part of it and must not be trimmed.
             return c.register_user(L"ana@example.org", L"Ana", L" pw ", L"inv-1", record<std::wstring>(o));
         },
         "POST", "/api/auth/register", "application/json", false, false,
         "{\n    \"email\": \"ana@example.org\",\n    \"invite_id\": \"inv-1\",\n    \"name\": \"Ana\",\n"
         "    \"password\": \" pw \"\n}"},
        {"register_user without an invite",
         [](cloud_client& c, outcome& o) {
             // An empty invite leaves the key out of the body altogether; it is not sent as an
             // empty string.
             return c.register_user(L"ana@example.org", L"Ana", L"pw", L"", record<std::wstring>(o));
         },
         "POST", "/api/auth/register", "application/json", false, false,
         "{\n    \"email\": \"ana@example.org\",\n    \"name\": \"Ana\",\n    \"password\": \"pw\"\n}"},
        {"verify_email", [](cloud_client& c, outcome& o) { return c.verify_email(L"123456", record<bool>(o)); }, "POST",
         "/api/auth/verify-email", "application/json", true, false, "{\n    \"code\": \"123456\"\n}"},
        {"resend_verification_email",
         [](cloud_client& c, outcome& o) { return c.resend_verification_email(record<bool>(o)); }, "POST",
         "/api/auth/verification-email/resend", "application/json", true, false, ""},
        {"reset_api_key", [](cloud_client& c, outcome& o) { return c.reset_api_key(record<std::wstring>(o)); }, "POST",
         "/api/auth/reset-key", "application/json", true, true, ""},
        {"login",
         [](cloud_client& c, outcome& o) {
             // Signing in sends no credential headers, even though the client holds a login and a
             // key at this point.
             return c.login(L"ana@example.org", L"pw", record<std::optional<std::wstring>>(o));
         },
         "POST", "/api/auth/login", "application/json", false, false,
         "{\n    \"email\": \"ana@example.org\",\n    \"password\": \"pw\"\n}"},
        // Ends the session of the account that the credentials name.
        {"logout", [](cloud_client& c, outcome& o) { return c.logout(record<bool>(o)); }, "POST", "/api/auth/logout",
         "application/json", true, false, ""},
        {"request_password_recovery",
         [](cloud_client& c, outcome& o) { return c.request_password_recovery(L"ana@example.org", record<bool>(o)); },
         "POST", "/api/auth/password-recovery/request", "application/json", false, false,
         "{\n    \"email\": \"ana@example.org\"\n}"},
        {"reset_password",
         [](cloud_client& c, outcome& o) {
             return c.reset_password(L"R-1", L"new", record<cloud_client::password_reset_result>(o));
         },
         "POST", "/api/auth/password-recovery/reset", "application/json", false, false,
         "{\n    \"code\": \"R-1\",\n    \"password\": \"new\"\n}"},
        {"change_password", [](cloud_client& c, outcome& o) { return c.change_password(L"new", record<bool>(o)); },
         "POST", "/api/auth/password", "application/json", true, false, "{\n    \"password\": \"new\"\n}"},
        // Text actions and documents; the two uploads (multipart bodies, whose
        // parts the server hands over only parsed) are checked with their own tests.
        {"create_action",
         [](cloud_client& c, outcome& o) {
             // The 9 and the 4 are not part of the expected body: a new action goes out with data,
             // name and prompt only.
             return c.create_action({9, 4, L"A", L"P", {{"k", 1}}}, record<cloud_client::user_action>(o));
         },
         "POST", "/api/actions", "application/json", true, true,
         "{\n    \"data\": {\n        \"k\": 1\n    },\n    \"name\": \"A\",\n    \"prompt\": \"P\"\n}"},
        {"list_actions",
         [](cloud_client& c, outcome& o) { return c.list_actions(record<std::vector<cloud_client::user_action>>(o)); },
         "GET", "/api/actions", "", true, false, ""},
        {"update_action",
         [](cloud_client& c, outcome& o) {
             return c.update_action({42, 4, L"A", L"P", nullptr}, record<cloud_client::user_action>(o));
         },
         "PUT", "/api/actions/42", "application/json", true, true,
         "{\n    \"data\": null,\n    \"name\": \"A\",\n    \"prompt\": \"P\"\n}"},
        {"update_actions_batch",
         [](cloud_client& c, outcome& o) {
             // An empty batch is still sent, as an empty array; it is not answered locally.
             return c.update_actions_batch({}, record<std::vector<cloud_client::user_action>>(o));
         },
         "PUT", "/api/actions/batch", "application/json", true, true, "{\n    \"actions\": []\n}"},
        {"delete_action", [](cloud_client& c, outcome& o) { return c.delete_action(-3, record<bool>(o)); }, "DELETE",
         "/api/actions/-3", "", true, true, ""},
        {"execute_action",
         [](cloud_client& c, outcome& o) { return c.execute_action(7, L"T", record<std::wstring>(o)); }, "POST",
         "/api/actions/7/execute", "application/json", true, true, "{\n    \"text\": \"T\"\n}"},
        {"get_documents",
         [](cloud_client& c, outcome& o) { return c.get_documents(record<std::vector<cloud_client::document>>(o)); },
         "GET", "/api/documents", "", true, false, ""},
        {"load_document",
         [](cloud_client& c, outcome& o) { return c.load_document(-7, record<std::vector<std::byte>>(o)); }, "GET",
         "/api/documents/-7/content", "", true, false, ""},
        {"update_document",
         [](cloud_client& c, outcome& o) {
             // A missing name leaves its key out, so the request changes only the chat
             // association.
             return c.update_document(5, std::nullopt, L"c-1", record<cloud_client::document>(o));
         },
         "PATCH", "/api/documents/5", "application/json", true, false,
         "{\n    \"associatedChatSessionId\": \"c-1\"\n}"},
        {"delete_document", [](cloud_client& c, outcome& o) { return c.delete_document(12, record<bool>(o)); },
         "DELETE", "/api/documents/12", "", true, false, ""},
    };
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    // Collects the ids of all operations over both rounds, so a repeat between two different
    // operations is found as well.
    std::set<std::string> request_ids;

    // Twice, so that every operation with a "Request-Id" shows two different ones.
    cloud->set_user_login(L"ana@example.org");
    // The accented letter must reach the header as the two UTF-8 bytes C3 A9.
    cloud->set_user_key(L"key-\u00e9");
    for (int round = 0; round < 2; ++round) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.label);
            // One server records all rows, so each row is judged by how much the count grows.
            const std::size_t before = server.request_count();
            outcome out;
            handle h = r.start(*cloud, out);
            // The outcome must stay empty until events run: callers may rely on never being called
            // back from inside the call.
            EXPECT_FALSE(out) << "called back inside the call";
            ASSERT_TRUE(wait_for(out));
            ASSERT_EQ(server.request_count(), before + 1);
            // The rows run one at a time, each waiting for its answer, so the last request is the
            // one just made.
            const recorded_request sent = server.requests().back();

            EXPECT_EQ(sent.method, r.method);
            EXPECT_EQ(sent.target, r.path);
            EXPECT_EQ(sent.body, r.body);
            // Tests the first character: a row with an empty string demands no header at all,
            // which the next line alone could not tell from an empty one.
            EXPECT_EQ(sent.has_header("Content-Type"), *r.content_type != 0);
            EXPECT_EQ(sent.header("Content-Type"), r.content_type);
            EXPECT_EQ(sent.has_header("X-User-Login"), r.credentials);
            EXPECT_EQ(sent.has_header("X-User-Key"), r.credentials);
            EXPECT_EQ(sent.header("X-User-Login"), r.credentials ? "ana@example.org" : "");
            EXPECT_EQ(sent.header("X-User-Key"), r.credentials ? "key-\xC3\xA9" : "");
            EXPECT_EQ(sent.has_header("Request-Id"), r.request_id);
            if (r.request_id) {
                const std::string id = sent.header("Request-Id");
                EXPECT_TRUE(std::regex_match(id, uuid)) << id;
                // insert reports false when the id is already in the set, whichever operation or
                // round it came from.
                EXPECT_TRUE(request_ids.insert(id).second) << "the id " << id << " came twice";
            }
        }
    }
    // Ten rows carry a Request-Id and each runs twice, which makes 20. The total also catches a
    // row whose flag was switched off by mistake.
    EXPECT_EQ(request_ids.size(), 20u);
}

// Uses a transport that only records, so URLs that no server could answer can be checked as they
// were built.
TEST(http_cloud_client, url_is_the_base_one_slash_and_the_path_and_credentials_are_always_sent)
{
    auto transport = std::make_unique<support::recording_http_transport>();
    // Taken before the transport is moved into the HTTP client; afterwards this is the only way to
    // reach the recorded requests.
    auto sent = transport->requests;
    http_client http(std::move(transport));
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    http_cloud_client cloud(http, queue);
    outcome ignored;

    struct row {
        std::wstring base;
        std::string url;
    };
    for (const row& r : {row{L"http://h/", "http://h//api/me"}, row{L"http://h/api", "http://h/api/api/me"},
                         row{L"", "/api/me"}, row{L"http://h/\u00e9", "http://h/\xC3\xA9/api/me"}}) {
        cloud.set_base_url(r.base);
        handle h = cloud.get_me(record<cloud_client::user_info>(ignored));
        ASSERT_FALSE(sent->empty());
        EXPECT_EQ(sent->back().url, r.url);
        // Compares the complete set of headers. Credentials that were never set go out as empty
        // values, and a GET carries no Content-Type.
        EXPECT_EQ(sent->back().headers, (std::map<std::string, std::string>{{"X-User-Key", ""}, {"X-User-Login", ""}}));
    }
    // A POST without a body still names JSON as its content type.
    handle h = cloud.logout(record<bool>(ignored));
    EXPECT_EQ(sent->back().headers,
              (std::map<std::string, std::string>{
                  {"Content-Type", "application/json"}, {"X-User-Key", ""}, {"X-User-Login", ""}}));
}

// The service answers within seconds; a request it took and never answers
// fails after a minute without a byte. The AI operations wait for a model,
// which may think for minutes, as long as the OpenAI back-end waits for one.
TEST(http_cloud_client, each_operation_waits_for_the_next_byte_as_long_as_its_kind_needs)
{
    auto transport = std::make_unique<support::recording_http_transport>();
    auto sent = transport->requests;
    http_client http(std::move(transport));
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    http_cloud_client cloud(http, queue);
    outcome ignored;

    using std::chrono::seconds;
    const seconds ai = http_cloud_client::ai_transfer_timeout;
    const seconds service = http_cloud_client::transfer_timeout;
    // Pins both constants: the rows compare against these names, so a changed value would
    // otherwise pass unnoticed.
    ASSERT_EQ(ai, seconds(600));
    ASSERT_EQ(service, seconds(60));
    // The operation, how to start it, and the wait it must ask for when no limit is set.
    struct row {
        const char* operation;
        std::function<handle()> start;
        seconds wait;
    };
    const auto mode = cloud_client::access_mode::write;
    using tools_reply = cloud_client::tools_message_response;
    // Only text_action and the two tools operations get the long wait. send_chat_message and
    // execute_action are expected to use the ordinary one, whatever their names suggest.
    const row rows[] = {
        {"text_action", [&] { return cloud.text_action(L"p", L"t", record<std::wstring>(ignored)); }, ai},
        {"send_tools_message",
         [&] { return cloud.send_tools_message(L"c", {}, L"hi", mode, record<tools_reply>(ignored)); }, ai},
        {"send_tools_result",
         [&] { return cloud.send_tools_result(L"c", "id", L"get_text", L"ok", mode, record<tools_reply>(ignored)); },
         ai},
        {"create_chat", [&] { return cloud.create_chat(record<std::wstring>(ignored)); }, service},
        {"send_chat_message", [&] { return cloud.send_chat_message(L"c", L"hi", record<std::wstring>(ignored)); },
         service},
        {"get_chat_log",
         [&] { return cloud.get_chat_log(L"c", record<std::vector<cloud_client::chat_message>>(ignored)); }, service},
        {"get_me", [&] { return cloud.get_me(record<cloud_client::user_info>(ignored)); }, service},
        {"login", [&] { return cloud.login(L"a@b", L"pw", record<std::optional<std::wstring>>(ignored)); }, service},
        {"logout", [&] { return cloud.logout(record<bool>(ignored)); }, service},
        {"list_actions", [&] { return cloud.list_actions(record<std::vector<cloud_client::user_action>>(ignored)); },
         service},
        {"execute_action", [&] { return cloud.execute_action(3, L"t", record<std::wstring>(ignored)); }, service},
        {"get_documents", [&] { return cloud.get_documents(record<std::vector<cloud_client::document>>(ignored)); },
         service},
        {"save_document",
         [&] { return cloud.save_document(7, L"n", {}, "text/plain", record<cloud_client::document>(ignored)); },
         service},
        {"load_document", [&] { return cloud.load_document(7, record<std::vector<std::byte>>(ignored)); }, service},
    };

    // The test hook shortens every later request's wait, and only shortens.
    struct limit {
        // No value means no limit, so each kind of operation keeps its full wait.
        std::optional<std::chrono::milliseconds> longest;
        const char* label;
    };
    // 250 ms is below both waits and replaces them. 5 minutes lies between them: it cuts the 600
    // seconds to 300 and leaves the 60 alone.
    const limit limits[] = {
        {std::nullopt, "no limit"}, {std::chrono::milliseconds(250), "250 ms"}, {std::chrono::minutes(5), "5 min"}};
    // Keeps every handle until the end of the test, so no operation is released while others are
    // being started.
    std::vector<handle> handles;
    for (const limit& l : limits) {
        // Set before the requests of this pass start, because the limit applies to requests made
        // after it.
        http.limit_transfer_timeouts(l.longest);
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.operation) + ", " + l.label);
            const std::size_t before = sent->size();
            handles.push_back(r.start());
            // No events run in this loop, so the request must have reached the transport inside
            // the call itself.
            ASSERT_EQ(sent->size(), before + 1);
            // The type is spelled out because the wait is in seconds and the limit in
            // milliseconds, and std::min needs one common type.
            const std::chrono::milliseconds expected =
                l.longest ? std::min<std::chrono::milliseconds>(r.wait, *l.longest) : r.wait;
            EXPECT_EQ(sent->back().transfer_timeout, expected);
        }
    }
}

// A login or key with a line break would end its header line and add headers
// of its own: it is refused before anything reaches the transport.
TEST(http_cloud_client, credentials_holding_cr_lf_or_nul_are_refused_and_nothing_is_sent)
{
    auto transport = std::make_unique<support::recording_http_transport>();
    auto sent = transport->requests;
    http_client http(std::move(transport));
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    http_cloud_client cloud(http, queue);

    // One bad credential per row beside a sound one, so each is shown to be enough to stop the
    // request.
    struct row {
        const char* label;
        std::wstring login;
        std::wstring key;
    };
    // The values with a NUL are built with an explicit length, since a plain literal would end
    // before it. The CR, the LF and the pair each have a row, as any one of them must be refused.
    const std::vector<row> rows = {
        {"key with CR LF", L"ana@example.org", L"k\r\nX-Injected: 1"},
        {"key with LF", L"ana@example.org", L"k\n"},
        {"key with CR", L"ana@example.org", L"\rk"},
        {"key with NUL", L"ana@example.org", std::wstring(L"k\0x", 3)},
        {"login with CR LF", L"ana@example.org\r\nX-Injected: 1", L"key"},
        {"login with NUL", std::wstring(L"ana\0", 4), L"key"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        cloud.set_user_login(r.login);
        cloud.set_user_key(r.key);
        // Four operations of different shape: a plain GET, a multipart upload, a JSON request to
        // the model and a list. The refusal must not depend on how the request is built.
        outcome me, saved, chat, actions;
        std::vector<handle> handles;
        handles.push_back(cloud.get_me(record<cloud_client::user_info>(me)));
        handles.push_back(cloud.save_document(7, L"n", {}, "text/plain", record<cloud_client::document>(saved)));
        handles.push_back(cloud.send_tools_message(L"c", {}, L"hi", cloud_client::access_mode::write,
                                                   record<cloud_client::tools_message_response>(chat)));
        handles.push_back(cloud.list_actions(record<std::vector<cloud_client::user_action>>(actions)));
        // A refusal comes as late as a real reply does, so callers need no special case for it.
        EXPECT_FALSE(me || saved || chat || actions) << "never inside the call";
        // Nothing was handed to the transport, so running the pending events is enough to deliver
        // the refusals.
        EXPECT_TRUE(support::drain_events());
        for (const outcome* out : {&me, &saved, &chat, &actions})
            EXPECT_EQ(*out, "error: invalid credentials");
        // Checked after events have run, so a request that was merely postponed would show up too.
        EXPECT_TRUE(sent->empty());
    }

    // Requests made without an account still go out, and a sound key again.
    outcome login;
    // The client still holds the last row's login with a NUL in it. Signing in does not send the
    // credentials, so it must not be blocked by them.
    handle signing_in = cloud.login(L"ana@example.org", L"pw", record<std::optional<std::wstring>>(login));
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ(sent->back().url, "/api/auth/login");
    cloud.set_user_login(L"ana@example.org");
    // A tab cannot end a header line, so it is accepted and sent unchanged.
    cloud.set_user_key(L"key\tkey");
    outcome me;
    handle asking = cloud.get_me(record<cloud_client::user_info>(me));
    // Two in all, the sign-in and this one: the refused operations added nothing.
    ASSERT_EQ(sent->size(), 2u);
    EXPECT_EQ(sent->back().headers.at("X-User-Key"), "key\tkey");
}

// The id comes from outside the path and may hold characters with a meaning in a URL. Escaped, it
// stays one segment and cannot open a query, a fragment or a deeper path.
TEST_F(http_cloud_client_test, chat_id_stays_inside_its_path_segment)
{
    struct row {
        std::wstring id;
        std::string segment;
    };
    // A percent sign is escaped like any other special character: "%41" goes out as "%2541" and
    // decodes to the same id again, not to "A". Letters, digits and "-._~" stay as they are, and
    // "..a" is an ordinary name, since only "." and ".." on their own are special.
    const std::vector<row> rows = {
        {L"a/b", "a%2Fb"},     {L"a?b#c", "a%3Fb%23c"}, {L"a b", "a%20b"}, {L"%41", "%2541"},
        {L"\u00e9", "%C3%A9"}, {L"..a", "..a"},         {L"%2E", "%252E"}, {L"c-1_x.y~", "c-1_x.y~"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.segment);
        outcome log, tools;
        handle first = cloud->get_chat_log(r.id, record<std::vector<cloud_client::chat_message>>(log));
        handle second = cloud->send_tools_message(r.id, {}, L"Hi", cloud_client::access_mode::none,
                                                  record<cloud_client::tools_message_response>(tools));
        ASSERT_TRUE(wait_for(log) && wait_for(tools));
        // Holds every target the server has seen so far. The two requests of a row may arrive in
        // either order, and as each segment is used by one row, each target must occur exactly
        // once.
        std::multiset<std::string> targets;
        for (const auto& sent : server.requests())
            targets.insert(sent.target);
        EXPECT_EQ(targets.count("/api/chat/" + r.segment + "/log"), 1u);
        EXPECT_EQ(targets.count("/api/chat/" + r.segment + "/message/tools"), 1u);
    }
}

// As path segments, "." and ".." are resolved away, so "/api/chat/../log" would mean "/api/log",
// and an empty id leaves no segment at all. Escaping cannot help with these, so the operations
// fail without sending.
TEST_F(http_cloud_client_test, chat_ids_that_name_another_resource_send_nothing)
{
    for (const std::wstring& id : {std::wstring(), std::wstring(L"."), std::wstring(L"..")}) {
        SCOPED_TRACE(narrow(id));
        // Sized once and never grown: the callbacks hold references to the elements, which a
        // reallocation would leave dangling.
        std::vector<outcome> outs(4);
        std::vector<handle> handles;
        handles.push_back(cloud->send_chat_message(id, L"Hi", record<std::wstring>(outs[0])));
        handles.push_back(cloud->send_tools_message(id, {}, L"Hi", cloud_client::access_mode::write,
                                                    record<cloud_client::tools_message_response>(outs[1])));
        handles.push_back(cloud->send_tools_result(id, "c1", L"get_text", L"ok", cloud_client::access_mode::write,
                                                   record<cloud_client::tools_message_response>(outs[2])));
        handles.push_back(cloud->get_chat_log(id, record<std::vector<cloud_client::chat_message>>(outs[3])));
        for (const auto& out : outs) {
            EXPECT_FALSE(out) << "called back inside the call";
        }
        // Waits for all four together, since their order does not matter.
        ASSERT_TRUE(support::wait_until([&] { return outs[0] && outs[1] && outs[2] && outs[3]; }));
        for (const auto& out : outs) {
            EXPECT_EQ(*out, "error: invalid chat id");
        }
    }
    // Counted after all three ids, so it covers every operation of every pass.
    EXPECT_EQ(server.request_count(), 0u);
}

// Unlike the operations above, this one reports its error before it returns, so its caller must be
// ready for a callback inside the call.
TEST_F(http_cloud_client_test, delete_chat_answers_inside_the_call)
{
    outcome out;
    handle h = cloud->delete_chat(L"chat-1", record<bool>(out));
    EXPECT_EQ(out, "error: delete_chat is not implemented yet");
    // Nothing is under way, so the handle is empty and there is nothing to cancel.
    EXPECT_FALSE(h);
    EXPECT_EQ(server.request_count(), 0u);
}

// ---------------------------------------------------------------------------
// Replies

// One operation of each kind of reader, and what the rows below make of its reply.
struct reader_kind {
    const char* label;
    // Joined to the prefix of a row when the reply is scripted, so it must match the path that
    // `start` requests.
    const char* path; // after the base URL
    const char* method;
    // Starts the operation and describes its value in a few words, such as "user 12" or "no key",
    // which the rows can list as expected text.
    std::function<handle(cloud_client&, outcome&)> start;
};

// The order is part of the contract: the n-th expected text of each row below belongs to the n-th
// kind here. A kind added or moved needs the same change in every row.
const std::vector<reader_kind>& reader_kinds()
{
    using namespace std::string_literals;
    static const std::vector<reader_kind> kinds = {
        {"get_me", "/api/me", "GET",
         [](cloud_client& c, outcome& o) {
             return c.get_me(
                 record<cloud_client::user_info>(o, [](const auto& u) { return "user "s + std::to_string(u.id); }));
         }},
        {"try_get_me", "/api/me", "GET",
         [](cloud_client& c, outcome& o) {
             // The status is shown as its number. In the rows below it is 0 for a good reply, 1
             // for a 401 and 2 for an unverified address.
             return c.try_get_me(record<cloud_client::try_get_me_result>(
                 o, [](const auto& r) { return "status "s + std::to_string(r.status); }));
         }},
        {"login", "/api/auth/login", "POST",
         [](cloud_client& c, outcome& o) {
             // Tells a successful answer without a key from one with a key. A 401 gives "no key",
             // which is a value and not an error.
             return c.login(L"a", L"b", record<std::optional<std::wstring>>(o, [](const auto& key) {
                                return key ? "key " + narrow(*key) : "no key"s;
                            }));
         }},
        {"reset_password", "/api/auth/password-recovery/reset", "POST",
         [](cloud_client& c, outcome& o) {
             return c.reset_password(L"c", L"p", record<cloud_client::password_reset_result>(o, [](const auto& r) {
                                         return "status "s + std::to_string(r.status);
                                     }));
         }},
        {"verify_email", "/api/auth/verify-email", "POST",
         [](cloud_client& c, outcome& o) {
             // Success is the whole answer; the rows show "true" even when the body is empty or is
             // not JSON.
             return c.verify_email(L"1", record<bool>(o, [](bool b) { return b ? "true"s : "false"s; }));
         }},
        {"send_tools_message", "/api/chat/c/message/tools", "POST",
         [](cloud_client& c, outcome& o) {
             return c.send_tools_message(L"c", {}, L"Hi", cloud_client::access_mode::read,
                                         record<cloud_client::tools_message_response>(
                                             o, [](const auto& r) { return "type "s + std::to_string(r.type); }));
         }},
        {"get_chat_log", "/api/chat/c/log", "GET",
         [](cloud_client& c, outcome& o) {
             return c.get_chat_log(L"c", record<std::vector<cloud_client::chat_message>>(o, [](const auto& log) {
                                       return std::to_string(log.size()) + " messages";
                                   }));
         }},
    };
    return kinds;
}

// The text expected for a refused request, made by the same function that turns a reply into the
// service's message. The rows thus check which replies end up as that message, not how it is
// worded.
std::string service_message(int status, const std::string& body)
{
    return "error: " + narrow(server_error_message(http_response{status, {}, body}).value_or(L"(none)"));
}

// Each row is one reply put to seven operations. Together the rows fix the order of the checks: a
// failed transfer hides everything else, then the status decides, then the JSON must parse, and
// only then are fields looked at.
TEST_F(http_cloud_client_test, replies_are_read_transport_then_statuses_then_json_then_fields)
{
    // A marker, not an expected text: the real wording comes from the transport and is fetched
    // when the row runs.
    const std::string transport = "(transport)";
    const std::string malformed = "error: malformed JSON";
    struct row {
        const char* label;
        // Without a reply the row goes to an address where no server listens any more.
        std::optional<scripted_response> reply; // none: nothing listens
        std::vector<std::string> expected; // one per reader kind, in their order
    };
    // Announces 5000 bytes and breaks off after 10, so the transfer fails although the status was
    // 200.
    scripted_response cut{200, std::string(5000, 'a')};
    cut.drop_after = 10;
    scripted_response empty_204{204, ""};
    scripted_response html{200, "<html>ok</html>"};
    html.content_type = "text/html";
    // One body that satisfies all seven readers at once; each picks its own fields and ignores the
    // rest.
    const std::string good =
        R"({"user": {"id": 12, "email": "e", "name": "n", "provider": "p", "role": "r"}, "userKey": "k",
            "userLogin": "a", "type": "message", "content": "c", "messages": [{"role": "user", "text": "t"}]})";
    // Every field is present with the wrong type, so the errors below are about types, not about
    // missing names. The id 1.5 is a number but not an integer.
    const std::string mistyped = R"({"user": {"id": 1.5}, "userKey": 7, "userLogin": 1, "type": 3, "messages": 5})";
    const std::string unauthorized = R"({"code": "UNAUTHORIZED", "message": "Who are you?"})";
    const std::string unverified = R"({"code": "EMAIL_NOT_VERIFIED"})";
    const std::string invalid_code = R"({"code": "INVALID_PASSWORD_RECOVERY_CODE"})";
    const std::string m401 = service_message(401, unauthorized);
    const std::string m403 = service_message(403, unverified);
    const std::string m422 = service_message(422, invalid_code);
    const std::string m500 = service_message(500, "upstream exploded");

    // A status is special only to the operation that knows it: 401 to try_get_me and login, the
    // unverified 403 to try_get_me, the invalid code to reset_password. For the others the same
    // reply is an ordinary error with the service's message.
    const std::vector<row> rows = {
        {"refused connection", std::nullopt, std::vector<std::string>(7, transport)},
        {"dropped mid-body", cut, std::vector<std::string>(7, transport)},
        {"good",
         scripted_response{200, good},
         {"user 12", "status 0", "key k", "status 0", "true", "type 0", "1 messages"}},
        {"401", scripted_response{401, unauthorized}, {m401, "status 1", "no key", m401, m401, m401, m401}},
        {"403 not verified", scripted_response{403, unverified}, {m403, "status 2", m403, m403, m403, m403, m403}},
        {"422 invalid code", scripted_response{422, invalid_code}, {m422, m422, m422, "status 1", m422, m422, m422}},
        {"500 text", scripted_response{500, "upstream exploded"}, std::vector<std::string>(7, m500)},
        {"empty 204", empty_204, {malformed, malformed, malformed, malformed, "true", malformed, malformed}},
        {"200 not JSON", html, {malformed, malformed, malformed, malformed, "true", malformed, malformed}},
        {"mistyped fields",
         scripted_response{200, mistyped},
         {"error: field \"id\" must be an integer", "error: field \"id\" must be an integer",
          "error: response does not contain api key", "error: field \"userLogin\" must be a string", "true",
          "error: field \"type\" must be a string", "error: chat log response does not contain messages array"}},
    };

    std::string refused_base;
    {
        // Started only to obtain an address and stopped at the end of the block, so connections to
        // it are refused.
        support::test_http_server gone;
        refused_base = gone.url();
    }
    const auto& kinds = reader_kinds();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const row& r = rows[i];
        // A path prefix per row keeps the scripted replies of different rows apart on the one
        // server.
        const std::string prefix = "/row" + std::to_string(i);
        // The base URL carries the prefix, so the client asks for "/row2/api/me" without knowing
        // about it.
        const std::string base = r.reply ? server.url(prefix) : refused_base;
        cloud->set_base_url(wide(base));
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            SCOPED_TRACE(std::string(r.label) + ", " + kinds[k].label);
            if (r.reply)
                server.on(kinds[k].method, prefix + kinds[k].path, *r.reply);
            outcome out;
            handle h = kinds[k].start(*cloud, out);
            ASSERT_TRUE(wait_for(out));
            std::string expected = r.expected[k];
            if (expected == transport) {
                // The transport's own text, as a plain request gets it. A cut
                // body is reported as "Connection closed" or as our own
                // "Connection closed before the whole response arrived",
                // depending on when Qt notices the cut: compare the first words.
                expected = transport_error(kinds[k].method, base + kinds[k].path);
                // A bare "error: " would mean that the plain request succeeded, and the comparison
                // below would prove nothing.
                EXPECT_NE(expected, "error: ");
                // Keeps "error: " and the two words after it. The search starts at 7, the length
                // of "error: ", and ends at the second space from there: "error: Connection closed
                // before the ..." becomes "error: Connection closed". With no second space the
                // whole text is kept.
                const auto first_words = [](const std::string& text) {
                    return text.substr(0, text.find(' ', text.find(' ', 7) + 1));
                };
                EXPECT_EQ(first_words(*out), first_words(expected)) << *out << " vs " << expected;
                // The marker itself must not reach the exact comparison below.
                continue;
            }
            EXPECT_EQ(*out, expected);
        }
    }
}

// A request that never got an answer is logged; a reply with an error status is not, since the
// caller receives the service's message for it.
TEST_F(http_cloud_client_test, tools_operations_log_transport_failures_only)
{
    server.on("POST", "/api/chat/c/message/tools", {500, "upstream exploded"});
    for (bool reachable : {false, true}) {
        SCOPED_TRACE(reachable);
        if (!reachable) {
            // Destroyed at the end of this block, which leaves its address with nothing listening.
            support::test_http_server gone;
            cloud->set_base_url(wide(gone.url()));
        } else {
            cloud->set_base_url(wide(server.url()));
        }
        // A new capture for each pass, limited to the "cloud" lines, so the second pass does not
        // see the errors of the first.
        support::log_capture log({"cloud"});
        outcome message, result;
        handle first = cloud->send_tools_message(L"c", {}, L"Hi", cloud_client::access_mode::none,
                                                 record<cloud_client::tools_message_response>(message));
        handle second = cloud->send_tools_result(L"c", "c1", L"t", L"ok", cloud_client::access_mode::none,
                                                 record<cloud_client::tools_message_response>(result));
        ASSERT_TRUE(wait_for(message) && wait_for(result));
        if (reachable) {
            EXPECT_EQ(*message, service_message(500, "upstream exploded"));
            EXPECT_TRUE(log.lines().empty());
            continue;
        }
        // Strips the prefix that record() puts in front, which leaves the bare text that the log
        // line ends with.
        const std::string error = message->substr(std::string("error: ").size());
        EXPECT_EQ(*result, *message);
        // One line per operation, each under its own name, in the order in which they were
        // started.
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"error|send_tools_message failed: " + error,
                                            "error|send_tools_result failed: " + error}));
    }
}

// A service that takes requests and never answers: each operation ends with
// the time-out as its error, so the caller's failure path runs.
TEST_F(http_cloud_client_test, operations_on_a_server_that_never_answers_fail_with_the_timeout)
{
    scripted_response silent{200, "{}"};
    silent.delay = std::chrono::minutes(10); // cut short when the server stops
    // Scripts every method on every path, which is more than the five calls use but spares a list
    // of pairs that must be kept in step with them.
    for (const char* method : {"GET", "POST", "PUT"})
        for (const char* path :
             {"/api/me", "/api/auth/logout", "/api/auth/login", "/api/chat/c/message/tools", "/api/documents/7"})
            server.on(method, path, silent);
    // Shortens the waits of a minute and more to 200 ms, so the time-outs come while the test is
    // running. It has to be set before the requests start.
    http.limit_transfer_timeouts(std::chrono::milliseconds(200));
    support::log_capture log({"cloud"});

    outcome me, logout, login, chat, save;
    handle h1 = cloud->get_me(record<cloud_client::user_info>(me));
    handle h2 = cloud->logout(record<bool>(logout));
    handle h3 = cloud->login(L"a@example.org", L"pw", record<std::optional<std::wstring>>(login));
    handle h4 = cloud->send_tools_message(L"c", {}, L"Hi", cloud_client::access_mode::read,
                                          record<cloud_client::tools_message_response>(chat));
    handle h5 = cloud->save_document(7, L"n", {}, "text/plain", record<cloud_client::document>(save));
    // The outcomes are awaited one after another, though the five requests run side by side.
    for (const outcome* out : {&me, &logout, &login, &chat, &save}) {
        ASSERT_TRUE(wait_for(*out));
        EXPECT_EQ(**out, "error: The server did not answer in time");
    }
    // All five failed in the same way, yet only the tools operation writes to the log.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error|send_tools_message failed: The server did not answer in time"});
}

// ---------------------------------------------------------------------------
// Lifetime

TEST_F(http_cloud_client_test, cancelled_operation_never_calls_back_and_a_dropped_one_does)
{
    scripted_response slow{200, R"({"user": {"id": 1, "email": "", "name": "", "provider": "", "role": ""}})"};
    // The delay keeps both requests unanswered while the first is cancelled and the handle of the
    // second is dropped.
    slow.delay = std::chrono::milliseconds(100);
    server.on("GET", "/api/me", slow);
    outcome cancelled, dropped;
    handle h = cloud->get_me(record<cloud_client::user_info>(cancelled));
    // Cancelling is what silences the callback. Letting go of a handle, as the next request does,
    // has no such effect.
    h.cancel();
    h.release();
    cloud->get_me(record<cloud_client::user_info>(dropped)); // handle dropped at once
    ASSERT_TRUE(wait_for(dropped));
    EXPECT_EQ(*dropped, "ok");
    // The outcome of the cancelled request may be judged only once no request is live; before
    // that, silence could just mean that the reply was still on its way.
    ASSERT_TRUE(support::wait_until([&] { return http.live_request_count() == 0; }));
    EXPECT_FALSE(cancelled);
}

// Completions hold only the caller's callback: nothing reaches the client once it is gone.
TEST_F(http_cloud_client_test, client_destroyed_with_requests_in_flight_still_calls_back)
{
    scripted_response slow{200, R"({"userKey": "k"})"};
    slow.delay = std::chrono::milliseconds(50);
    server.on("POST", "/api/auth/login", slow);
    server.on("POST", "/api/auth/logout", {204, ""});
    // Four ways to be unfinished: a slow reply, a quick one without a body, a request refused
    // before sending, and one for a path that the server has no script for.
    outcome login, logout, unsent, stub;
    handle a = cloud->login(L"a", L"b", record<std::optional<std::wstring>>(login));
    handle b = cloud->logout(record<bool>(logout));
    handle c = cloud->get_chat_log(L"..", record<std::vector<cloud_client::chat_message>>(unsent));
    handle d = cloud->list_actions(record<std::vector<cloud_client::user_action>>(stub));
    // No events have run since the calls, so none of the four has answered when the client goes.
    cloud.reset();
    ASSERT_TRUE(support::wait_until([&] { return login && logout && unsent && stub; }));
    EXPECT_EQ(*login, "ok");
    EXPECT_EQ(*logout, "ok");
    // This answer never involved the server; it was waiting to be delivered and must survive the
    // client as the network replies do.
    EXPECT_EQ(*unsent, "error: invalid chat id");
    // Only the prefix is checked, as the server's text for an unscripted path is not the point
    // here.
    EXPECT_EQ(stub->rfind("error: ", 0), 0u);
}

} // namespace
} // namespace quobit::net
