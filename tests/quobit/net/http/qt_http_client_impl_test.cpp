#include "quobit/net/http/qt_http_client_impl.h"

#include "quobit/net/http/qt_reply_reader.h"

#include "support/gzipped.h"
#include "support/repeated_text.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using quobit::async::async_result;
using quobit::net::http_request_impl;
using quobit::net::http_request_type;
using quobit::net::http_response;
using quobit::net::qt_http_client_impl;
using support::scripted_response;

// Longer than any test waits: no transfer here times out.
constexpr std::chrono::minutes long_wait{10};

// Collects what a transfer reports.
struct outcome {
    int calls = 0;
    std::optional<async_result<http_response>> result;

    qt_http_client_impl::completion on_done()
    {
        return [this](const async_result<http_response>& r) {
            ++calls;
            result = r;
        };
    }
};

class qt_http_client_impl_test : public ::testing::Test {
protected:
    // Sends and waits for the report.
    outcome send(http_request_type type, const std::string& url, const std::map<std::string, std::string>& headers = {},
                 const std::string& body = {})
    {
        outcome out;
        auto request = transport.request(type, url, headers, body, long_wait, out.on_done());
        EXPECT_TRUE(support::wait_until([&] { return out.calls > 0; }));
        EXPECT_EQ(out.calls, 1);
        return out;
    }

    support::test_http_server server;
    qt_http_client_impl transport;
};

TEST_F(qt_http_client_impl_test, every_method_sends_its_headers_and_body_unchanged)
{
    struct method_case {
        http_request_type type;
        const char* method;
        bool sends_body;
    };
    const std::vector<method_case> cases = {
        {http_request_type::GET, "GET", false},      {http_request_type::POST, "POST", true},
        {http_request_type::PUT, "PUT", true},       {http_request_type::PATCH, "PATCH", true},
        {http_request_type::DELETE, "DELETE", true},
    };
    // Any byte may travel: a zero byte, bytes that are no UTF-8, a CR LF.
    const std::string body = std::string("{\"text\": \"gr\xC3\xBC\xC3\x9F\"}\0\xFF\xFE\r\n", 24);
    const std::map<std::string, std::string> headers = {
        {"Content-Type", "application/json"},
        {"Request-Id", "0f3c-77"},
        {"X-User-Login", "anna@example.com"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        server.on(c.method, "/api/items/7", {200, std::string("answer to ") + c.method});
        const std::size_t before = server.request_count();

        const outcome out = send(c.type, server.url("/api/items/7?page=2"), headers, body);

        ASSERT_TRUE(out.result && out.result->value)
            << (out.result ? std::string(out.result->error.begin(), out.result->error.end()) : "");
        EXPECT_EQ(out.result->value->status, 200);
        EXPECT_EQ(out.result->value->body, std::string("answer to ") + c.method);

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& received = requests.back();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.path, "/api/items/7");
        EXPECT_EQ(received.target, "/api/items/7?page=2");
        EXPECT_EQ(received.header("Request-Id"), "0f3c-77");
        EXPECT_EQ(received.header("X-User-Login"), "anna@example.com");
        EXPECT_EQ(received.body, c.sends_body ? body : std::string());
        if (c.sends_body) {
            EXPECT_EQ(received.header("Content-Type"), "application/json");
        }
    }
}

// Bytes of every value, zero among them, in a pattern that a shifted,
// repeated or dropped piece breaks.
std::string patterned_bytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed + i / 4093) % 251);
    return bytes;
}

// Long bodies go out from where they lie and long replies are taken a piece
// at a time as they arrive: neither may lose, repeat or reorder a byte,
// whichever way the reply's length is told.
TEST_F(qt_http_client_impl_test, long_bodies_and_replies_travel_whole)
{
    enum class told { announced, chunked, trickled };
    struct long_case {
        http_request_type type;
        const char* method;
        std::size_t body_size;
        std::size_t reply_size;
        told reply_length;
    };
    const std::size_t limit = qt_http_client_impl::copied_body_limit;
    const std::vector<long_case> cases = {
        {http_request_type::POST, "POST", limit + 1, limit + 1, told::announced},
        {http_request_type::POST, "POST", 3 << 20, 3 << 20, told::announced},
        {http_request_type::PUT, "PUT", 3 << 20, 3 << 20, told::chunked},
        {http_request_type::PATCH, "PATCH", limit * 5 + 7, 1 << 20, told::trickled},
        {http_request_type::DELETE, "DELETE", limit * 2, limit - 1, told::chunked},
        {http_request_type::POST, "POST", limit, 0, told::announced},
    };
    unsigned seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.body_size) + " -> " + std::to_string(c.reply_size));
        const std::string body = patterned_bytes(c.body_size, ++seed);
        const std::string reply_body = patterned_bytes(c.reply_size, ++seed);
        scripted_response reply{200, reply_body};
        reply.content_type = "application/octet-stream";
        if (c.reply_length == told::chunked)
            reply.chunked = 100000;
        if (c.reply_length == told::trickled)
            reply.trickled = scripted_response::trickle{65536, std::chrono::milliseconds(0)};
        // A path of its own: the last answer of a route stays for every later request.
        const std::string path = "/long/" + std::to_string(seed);
        server.on(c.method, path, reply);
        const std::size_t before = server.request_count();

        const outcome out = send(c.type, server.url(path), {{"Content-Type", "application/octet-stream"}}, body);

        ASSERT_TRUE(out.result && out.result->value)
            << (out.result ? std::string(out.result->error.begin(), out.result->error.end()) : "");
        EXPECT_EQ(out.result->value->status, 200);
        EXPECT_TRUE(out.result->value->body == reply_body) << "reply of " << out.result->value->body.size() << " bytes";
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, c.method);
        EXPECT_TRUE(requests.back().body == body) << "body of " << requests.back().body.size() << " bytes";
        EXPECT_EQ(requests.back().header("Content-Length"), std::to_string(body.size()));
    }
}

TEST_F(qt_http_client_impl_test, response_carries_headers_and_raw_body)
{
    scripted_response reply{201, std::string("\x00\x01 bin\xFF", 7)};
    reply.content_type = "application/octet-stream";
    reply.headers = {{"X-Request-Id", "abc"}, {"Location", "/api/items/8"}};
    server.on("POST", "/api/items", reply);

    const outcome out = send(http_request_type::POST, server.url("/api/items"), {}, "{}");

    ASSERT_TRUE(out.result && out.result->value);
    const http_response& response = *out.result->value;
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, std::string("\x00\x01 bin\xFF", 7));
    EXPECT_EQ(response.headers.at("X-Request-Id"), "abc");
    EXPECT_EQ(response.headers.at("Location"), "/api/items/8");
    EXPECT_EQ(response.headers.at("Content-Type"), "application/octet-stream");
    EXPECT_EQ(response.headers.at("Content-Length"), "7");
}

// The transport asks for compressed replies and inflates them; the announced
// length is that of the compressed bytes, which must not pass for a cut body.
TEST_F(qt_http_client_impl_test, compressed_response_arrives_inflated)
{
    const std::string gzipped("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xAB\x56\x2A\x49\xAD\x28\x51\xB2\x52\x50\xCA"
                              "\x48\xCD\xC9\xC9\x57\x18\x25\x89\x21\x95\x6A\x01\x53\x50\xF7\xF8\x38\x01\x00\x00",
                              41);
    std::string inflated = "{\"text\": \"";
    for (int i = 0; i < 50; ++i)
        inflated += "hello ";
    inflated += "\"}";
    for (int status : {200, 404}) {
        SCOPED_TRACE(status);
        scripted_response reply{status, gzipped};
        reply.headers = {{"Content-Encoding", "gzip"}};
        server.on("GET", "/gzip/" + std::to_string(status), reply);

        const outcome out = send(http_request_type::GET, server.url("/gzip/" + std::to_string(status)));

        ASSERT_TRUE(out.result && out.result->value);
        EXPECT_EQ(out.result->value->status, status);
        EXPECT_EQ(out.result->value->body, inflated);
    }
}

// A compressed reply is a value only when all of it arrived: a body that broke
// off is an error however it was framed, and a whole one is whole however long
// it inflates. Plain bodies are the controls.
TEST_F(qt_http_client_impl_test, compressed_reply_is_a_value_only_when_whole)
{
    enum class frame { announced, chunked };
    enum class outcome_kind { whole, failed, undecodable };
    struct compressed_case {
        const char* name;
        bool compressed;
        const std::string* plain;
        frame framing;
        // Encoded bytes sent before the connection closes; none: all of them.
        std::optional<double> sent_share;
        // Announce only the bytes sent, as a server whose compressor died would.
        bool announce_sent = false;
        std::string encoding = "gzip";
        outcome_kind expected = outcome_kind::whole;
    };
    // About 16 MB of one line inflates from some 50 KB, past the ratio at
    // which the toolkit's own decompression gives up on a body.
    const std::string long_document =
        support::repeated(std::string("The same line of a long document, written out again and again.\n"), 262144);
    const std::string mixed = patterned_bytes(3 << 20, 7);
    const std::vector<compressed_case> cases = {
        {"plain, whole", false, &mixed, frame::announced, std::nullopt},
        {"plain, chunked, whole", false, &mixed, frame::chunked, std::nullopt},
        {"plain, cut at 80 %", false, &mixed, frame::announced, 0.8, false, "", outcome_kind::failed},
        {"gzip of 16 MB of one line", true, &long_document, frame::announced, std::nullopt},
        {"gzip of 16 MB of one line, chunked", true, &long_document, frame::chunked, std::nullopt},
        {"gzip, named x-gzip", true, &mixed, frame::announced, std::nullopt, false, "x-gzip"},
        {"gzip cut at 80 % of its length", true, &mixed, frame::announced, 0.8, false, "gzip", outcome_kind::failed},
        {"gzip of one line cut at 80 %", true, &long_document, frame::announced, 0.8, false, "gzip",
         outcome_kind::failed},
        {"gzip, chunked, cut at 80 %", true, &mixed, frame::chunked, 0.8, false, "gzip", outcome_kind::failed},
        {"gzip cut at 80 %, the cut announced", true, &mixed, frame::announced, 0.8, true, "gzip",
         outcome_kind::failed},
        {"gzip of one line cut at 80 %, chunked", true, &long_document, frame::chunked, 0.8, false, "gzip",
         outcome_kind::failed},
        {"an encoding not asked for", true, &mixed, frame::announced, std::nullopt, false, "br", outcome_kind::failed},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string encoded = c.compressed ? support::gzipped(*c.plain) : *c.plain;
        const std::optional<std::size_t> sent = c.sent_share
            ? std::optional<std::size_t>(static_cast<std::size_t>(encoded.size() * *c.sent_share))
            : std::nullopt;
        scripted_response reply{200, c.announce_sent ? encoded.substr(0, *sent) : encoded};
        // Not a type the server library would compress once more.
        reply.content_type = "application/octet-stream";
        if (c.compressed)
            reply.headers = {{"Content-Encoding", c.encoding}};
        if (c.framing == frame::chunked)
            reply.chunked = 65536;
        if (!c.announce_sent)
            reply.drop_after = sent;
        const std::string path = "/compressed/" + std::to_string(++index);
        server.on("GET", path, reply);

        const outcome out = send(http_request_type::GET, server.url(path));

        ASSERT_TRUE(out.result);
        EXPECT_EQ(server.requests().back().header("Accept-Encoding"), "gzip");
        if (c.expected == outcome_kind::whole) {
            ASSERT_TRUE(out.result->value) << std::string(out.result->error.begin(), out.result->error.end());
            EXPECT_EQ(out.result->value->status, 200);
            EXPECT_TRUE(out.result->value->body == *c.plain)
                << "body of " << out.result->value->body.size() << " bytes of " << c.plain->size();
            // The headers that told of the bytes that travelled are gone with them.
            EXPECT_EQ(out.result->value->headers.count("Content-Encoding"), 0u);
            EXPECT_EQ(out.result->value->headers.count("Content-Length"),
                      !c.compressed && c.framing == frame::announced ? 1u : 0u);
        } else {
            EXPECT_FALSE(out.result->value)
                << "a value of " << out.result->value->body.size() << " bytes of " << c.plain->size();
            EXPECT_FALSE(out.result->error.empty());
        }
    }
}

// A compressed body that is not gzip, or whose checksum fails, arrived whole
// and is still no reply.
TEST_F(qt_http_client_impl_test, compressed_body_that_does_not_decode_is_an_error)
{
    const std::string plain = patterned_bytes(200000, 3);
    std::string bad_checksum = support::gzipped(plain);
    bad_checksum[bad_checksum.size() - 6] ^= 0x5A; // inside the CRC-32 of the trailer
    std::string trailing = support::gzipped(plain) + "tail";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"checksum", bad_checksum},
        {"not gzip at all", plain},
        {"bytes after the member", trailing},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        scripted_response reply{200, body};
        reply.content_type = "application/octet-stream";
        reply.headers = {{"Content-Encoding", "gzip"}};
        server.on("GET", std::string("/undecodable/") + name, reply);

        const outcome out = send(http_request_type::GET, server.url(std::string("/undecodable/") + name));

        ASSERT_TRUE(out.result);
        EXPECT_FALSE(out.result->value);
        EXPECT_EQ(out.result->error, quobit::net::qt_reply_reader::undecodable_text);
    }

    // Members that follow one another make one body.
    scripted_response two_members{200, support::gzipped("first, ") + support::gzipped("second")};
    two_members.content_type = "application/octet-stream";
    two_members.headers = {{"Content-Encoding", "gzip"}};
    server.on("GET", "/two-members", two_members);
    const outcome out = send(http_request_type::GET, server.url("/two-members"));
    ASSERT_TRUE(out.result && out.result->value);
    EXPECT_EQ(out.result->value->body, "first, second");
}

// Qt reports most error statuses as network errors as well; the response still
// arrived whole and must come through as a value with its body.
TEST_F(qt_http_client_impl_test, every_http_status_is_a_value_with_its_body)
{
    struct status_case {
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        bool has_body;
    };
    const std::vector<status_case> cases = {
        {204, {}, false}, {300, {}, true}, {304, {}, false},
        {400, {}, true},  {401, {}, true}, {401, {{"WWW-Authenticate", "Basic realm=\"api\""}}, true},
        {403, {}, true},  {404, {}, true}, {405, {}, true},
        {407, {}, true},  {409, {}, true}, {410, {}, true},
        {418, {}, true},  {422, {}, true}, {429, {}, true},
        {500, {}, true},  {501, {}, true}, {502, {}, true},
        {503, {}, true},  {504, {}, true}, {599, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string path = "/status/" + std::to_string(c.status);
        const std::string body = R"({"code": "X", "status": )" + std::to_string(c.status) + "}";
        scripted_response reply{c.status, c.has_body ? body : std::string()};
        reply.headers = c.headers;
        server.on("GET", path, reply);

        const outcome out = send(http_request_type::GET, server.url(path));

        ASSERT_TRUE(out.result);
        ASSERT_TRUE(out.result->value) << std::string(out.result->error.begin(), out.result->error.end());
        EXPECT_TRUE(out.result->error.empty());
        EXPECT_EQ(out.result->value->status, c.status);
        EXPECT_EQ(out.result->value->body, c.has_body ? body : std::string());
    }
}

TEST_F(qt_http_client_impl_test, refused_connection_is_an_error)
{
    std::string url;
    {
        support::test_http_server gone;
        url = gone.url("/api/me");
        gone.stop(); // nothing listens on its port any more
    }

    const outcome out = send(http_request_type::GET, url);

    ASSERT_TRUE(out.result);
    EXPECT_FALSE(out.result->value);
    EXPECT_FALSE(out.result->error.empty());
}

// A status line that arrived does not make a broken transfer a response: the
// body would be cut short and read as complete.
TEST_F(qt_http_client_impl_test, broken_transfer_is_an_error_even_after_the_status_arrived)
{
    struct broken_case {
        const char* name;
        int status;
        std::optional<std::size_t> sent;
    };
    const std::vector<broken_case> cases = {
        {"closed right after the headers", 200, 0},          {"closed in the middle of the body", 200, 100},
        {"closed in the middle of an error body", 404, 100}, {"closed in the middle of a server error body", 500, 100},
        {"redirect without a target", 307, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/broken/" + std::to_string(c.status) + "/" + std::to_string(c.sent.value_or(0));
        scripted_response reply{c.status, std::string(1000, 'x')};
        reply.drop_after = c.sent;
        server.on("GET", path, reply);

        const outcome out = send(http_request_type::GET, server.url(path));

        ASSERT_TRUE(out.result);
        EXPECT_FALSE(out.result->value);
        EXPECT_FALSE(out.result->error.empty());
    }
}

TEST_F(qt_http_client_impl_test, abort_reports_inside_the_call)
{
    scripted_response slow{200, "late"};
    slow.delay = std::chrono::seconds(60);
    server.on("GET", "/slow", slow);

    // Once before anything was sent, once while the server holds the reply.
    for (bool wait_for_server : {false, true}) {
        SCOPED_TRACE(wait_for_server);
        const std::size_t before = server.request_count();
        outcome out;
        auto request = transport.request(http_request_type::GET, server.url("/slow"), {}, {}, long_wait, out.on_done());
        if (wait_for_server) {
            ASSERT_TRUE(support::wait_until([&] { return server.request_count() > before; }));
        }

        request->abort();

        EXPECT_EQ(out.calls, 1);
        ASSERT_TRUE(out.result);
        EXPECT_FALSE(out.result->value);
        EXPECT_FALSE(out.result->error.empty());
    }
}

// A server that took the request and never answers: the transfer fails once
// nothing has arrived for its timeout, with a text of its own (an abort keeps
// the toolkit's). A server that keeps sending is never cut off, however long
// the whole answer takes: each byte starts the wait again.
TEST_F(qt_http_client_impl_test, nothing_arriving_for_the_transfer_timeout_fails_the_transfer)
{
    scripted_response silent{200, "never"};
    silent.delay = std::chrono::minutes(10); // cut short when the server stops
    server.on("GET", "/silent", silent);
    scripted_response trickling{200, std::string(100, 't')};
    trickling.trickled = scripted_response::trickle{10, std::chrono::milliseconds(150)};
    server.on("GET", "/trickle", trickling);

    outcome timed_out;
    auto waiting = transport.request(http_request_type::GET, server.url("/silent"), {}, {},
                                     std::chrono::milliseconds(200), timed_out.on_done());
    ASSERT_TRUE(support::wait_until([&] { return timed_out.calls > 0; }));
    EXPECT_EQ(timed_out.calls, 1);
    ASSERT_TRUE(timed_out.result);
    EXPECT_FALSE(timed_out.result->value);
    EXPECT_EQ(timed_out.result->error, L"The server did not answer in time");

    outcome aborted;
    auto held = transport.request(http_request_type::GET, server.url("/silent"), {}, {}, long_wait, aborted.on_done());
    ASSERT_TRUE(support::wait_until([&] { return server.request_count() == 2; }));
    held->abort();
    ASSERT_TRUE(aborted.result);
    EXPECT_FALSE(aborted.result->value);
    EXPECT_NE(aborted.result->error, L"The server did not answer in time");
    EXPECT_FALSE(aborted.result->error.empty());

    outcome slow;
    auto streaming = transport.request(http_request_type::GET, server.url("/trickle"), {}, {},
                                       std::chrono::milliseconds(1000), slow.on_done());
    ASSERT_TRUE(support::wait_until([&] { return slow.calls > 0; }));
    ASSERT_TRUE(slow.result);
    ASSERT_TRUE(slow.result->value) << std::string(slow.result->error.begin(), slow.result->error.end());
    EXPECT_EQ(slow.result->value->body, std::string(100, 't'));
}

// A transfer whose handle is gone reports to no one, whether its handle or the
// whole transport goes first.
TEST_F(qt_http_client_impl_test, destroyed_handle_or_transport_never_reports)
{
    scripted_response slow{200, "late"};
    slow.delay = std::chrono::seconds(60);
    server.on("GET", "/slow", slow);
    server.on("GET", "/fast", {200, "now"});

    outcome dropped;
    auto request = transport.request(http_request_type::GET, server.url("/slow"), {}, {}, long_wait, dropped.on_done());
    ASSERT_TRUE(support::wait_until([&] { return server.request_count() == 1; }));
    request.reset();

    outcome orphan;
    auto other_transport = std::make_unique<qt_http_client_impl>();
    auto orphan_request =
        other_transport->request(http_request_type::GET, server.url("/slow"), {}, {}, long_wait, orphan.on_done());
    ASSERT_TRUE(support::wait_until([&] { return server.request_count() == 2; }));
    other_transport.reset(); // deletes the reply under the handle
    orphan_request.reset();

    // A later transfer completes, and the dropped ones still have said nothing.
    const outcome sentinel = send(http_request_type::GET, server.url("/fast"));
    ASSERT_TRUE(sentinel.result && sentinel.result->value);
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(orphan.calls, 0);
}

} // namespace
