#pragma once

// A scripted HTTP server on 127.0.0.1 for tests of code that talks HTTP.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace support {

// One scripted answer of the test server.
struct scripted_response {
    scripted_response() = default;
    scripted_response(int status, std::string body = {}) : status(status), body(std::move(body)) {}

    int status = 200;
    std::string body;
    // Sent in this order; a name may repeat. "Content-Type" here replaces `content_type`.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type = "application/json";
    // Wait this long before answering; cut short when the server stops.
    std::chrono::milliseconds delay{0};
    // Held, before the delay, until the test calls `release_held` (or the
    // server stops): the test decides when the client hears the answer.
    bool held = false;
    // When set: announce the whole body (Content-Length), send only this many of
    // its bytes and close the connection, as a server that dies mid-body. Needs a
    // non-empty body. With `chunked`: send this many bytes in chunks and close
    // the connection without the last chunk.
    //
    // Bodies go out as they are given (a compressed one needs its own
    // Content-Encoding header), except that the server library compresses a
    // chunked body of a text or JSON content type for a client that asks for
    // gzip: give a compressed chunked body another content type.
    std::optional<std::size_t> drop_after;

    // A server that keeps sending, slowly: the body goes out in pieces of
    // `piece_size` bytes with `between` before each. Cut short when the server stops.
    struct trickle {
        std::size_t piece_size = 1;
        std::chrono::milliseconds between{0};
    };
    // When set: the body (not empty) trickles out as above.
    std::optional<trickle> trickled;
    // When set: the body (not empty) goes out in chunks of this many bytes,
    // its length announced by none (chunked transfer encoding).
    std::optional<std::size_t> chunked;
};

// One part of a multipart/form-data request as the server's parser read it.
struct recorded_part {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

// One request as the server received it.
struct recorded_request {
    std::string method;
    std::string path; // decoded, without the query
    std::string target; // as sent, with the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The parts of a multipart/form-data body, in the order of their names;
    // empty for any other body.
    std::vector<recorded_part> parts;

    // The first value of a header, names compared without regard to case; empty when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

// Serves scripted responses on 127.0.0.1 on a free port, from its own threads,
// and records every request. Routes are a method and an exact path; each route
// holds a queue of responses: a request takes the front one, and the last one
// stays and answers every later request. An unscripted route answers 404.
//
//     support::test_http_server server;
//     server.on("POST", "/v1/responses", {200, R"({"id": "r1"})"});
//     ... send to server.url("/v1/responses") ...
//     EXPECT_EQ(server.requests().at(0).body, ...);
class test_http_server {
public:
    // Binds and starts serving at once.
    test_http_server();
    // Stops serving; delayed answers are cut short and connections closed.
    ~test_http_server();

    test_http_server(const test_http_server&) = delete;
    test_http_server& operator=(const test_http_server&) = delete;

    int port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = {}) const;

    // Appends `response` to the queue of `method` (upper case) and `path`.
    test_http_server& on(const std::string& method, const std::string& path, scripted_response response);

    // Works out the answer to one request from the request itself.
    using responder = std::function<scripted_response(const recorded_request& request)>;
    // From now on `respond` answers every request to `method` and `path`, in
    // place of any queue there: a stand-in that keeps state of its own. It runs
    // on the server's threads, one request at a time.
    test_http_server& answer(const std::string& method, const std::string& path, responder respond);

    // Every request received so far, in arrival order (a copy).
    std::vector<recorded_request> requests() const;
    std::size_t request_count() const;

    // Stops serving (also done by the destructor); the port is free afterwards.
    void stop();

    // Lets every answer held for a request already received go on.
    void release_held();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    scripted_response next_response(const std::string& method, const std::string& path);
    // Waits `delay` unless the server stops first; false when it stopped.
    bool wait(std::chrono::milliseconds delay);
    // Waits for a `release_held` after the `seen`-th; false when the server
    // stopped first.
    bool wait_for_release(std::size_t seen);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    // Counts the calls of `release_held`.
    std::size_t releases_ = 0;
    std::map<std::pair<std::string, std::string>, std::deque<scripted_response>> routes_;
    std::map<std::pair<std::string, std::string>, responder> responders_;
    // Held while a responder runs.
    std::mutex responding_;
    std::vector<recorded_request> requests_;
};

} // namespace support
