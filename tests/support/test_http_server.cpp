/*
 * Serves HTTP on a free loopback port, records incoming requests and plays back prepared
 * responses. The registered methods all lead to handle, which records the request, takes a
 * response from a responder or the route's queue, waits out a hold and a delay, and sends the body
 * whole, trickled, chunked or cut short. Server threads and the test share the routes, requests,
 * release count and stop flag under mutex_, and one condition variable wakes waiters for releases
 * and for the stop. Stopping must raise the flag before joining the thread, or a held request
 * would block it.
 */
#include "support/test_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

namespace support {

namespace {

bool same_name(std::string_view a, std::string_view b)
{
    // The four-iterator form returns false for different lengths. The casts matter because tolower
    // is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string recorded_request::header(std::string_view name) const
{
    // The first match wins. A missing header gives an empty string, just like an empty one;
    // has_header tells them apart.
    for (const auto& [key, value] : headers) {
        if (same_name(key, name))
            return value;
    }
    return {};
}

bool recorded_request::has_header(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto& h) { return same_name(h.first, name); });
}

test_http_server::test_http_server() : server_(std::make_unique<httplib::Server>())
{
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    // Matches every path, so requests without a script also reach handle, where they are recorded
    // and get its 404 text.
    const std::string any = ".*";
    server_->Get(any, handler);
    server_->Post(any, handler);
    server_->Put(any, handler);
    server_->Patch(any, handler);
    server_->Delete(any, handler);
    server_->Options(any, handler);

    // Binding before the thread starts makes the port known, and url usable, once the constructor
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("test_http_server: cannot bind to 127.0.0.1");
    // Set when listening returns, so the wait below also ends if the server never gets running.
    // Shared ownership keeps the flag alive for the thread after the constructor is done.
    auto listening_ended = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, listening_ended] {
        server_->listen_after_bind();
        *listening_ended = true;
    });
    // The library ignores a stop that comes before its accept loop runs.
    while (!server_->is_running() && !*listening_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

test_http_server::~test_http_server()
{
    // The handlers and the thread use this object, so the thread must end before the members go.
    stop();
}

std::string test_http_server::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

test_http_server& test_http_server::on(const std::string& method, const std::string& path, scripted_response response)
{
    std::lock_guard lock(mutex_);
    routes_[{method, path}].push_back(std::move(response));
    return *this;
}

std::vector<recorded_request> test_http_server::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t test_http_server::request_count() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void test_http_server::stop()
{
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex so that a waiter between checking its condition and falling
        // asleep cannot miss the notification.
        stopping_ = true;
    }
    stopping_changed_.notify_all();
    server_->stop();
    // Lets the destructor call stop again after a test has already done so.
    if (thread_.joinable())
        thread_.join();
}

test_http_server& test_http_server::answer(const std::string& method, const std::string& path, responder respond)
{
    std::lock_guard lock(mutex_);
    // Replaces an earlier responder for the route and takes precedence over responses queued with
    // on.
    responders_[{method, path}] = std::move(respond);
    return *this;
}

scripted_response test_http_server::next_response(const std::string& method, const std::string& path)
{
    std::lock_guard lock(mutex_);
    const auto route = routes_.find({method, path});
    if (route == routes_.end() || route->second.empty()) {
        scripted_response missing(404, "no scripted response for " + method + " " + path);
        missing.content_type = "text/plain";
        return missing;
    }
    std::deque<scripted_response>& queue = route->second;
    scripted_response response = queue.front();
    // The last response stays and repeats: with A and B queued, four requests get A, B, B, B.
    if (queue.size() > 1)
        queue.pop_front();
    return response;
}

void test_http_server::release_held()
{
    {
        std::lock_guard lock(mutex_);
        // A count instead of a flag: it frees the requests held now, while a later one remembers
        // the new value and waits for the next release.
        ++releases_;
    }
    stopping_changed_.notify_all();
}

bool test_http_server::wait_for_release(std::size_t seen)
{
    std::unique_lock lock(mutex_);
    stopping_changed_.wait(lock, [&] { return stopping_ || releases_ != seen; });
    return !stopping_;
}

bool test_http_server::wait(std::chrono::milliseconds delay)
{
    std::unique_lock lock(mutex_);
    // A zero delay skips the sleep but still reports a stop.
    if (delay.count() > 0)
        stopping_changed_.wait_for(lock, delay, [this] { return stopping_; });
    return !stopping_;
}

void test_http_server::handle(const httplib::Request& request, httplib::Response& response)
{
    // A release that comes once the request is seen lets it go.
    std::size_t releases_seen = 0;
    recorded_request recorded;
    responder respond;
    {
        recorded.method = request.method;
        recorded.path = request.path;
        recorded.target = request.target;
        recorded.body = request.body;
        for (const auto& [key, file] : request.files)
            recorded.parts.push_back({file.name, file.filename, file.content_type, file.content});
        for (const auto& [name, value] : request.headers) {
            // Added by the server library, not sent by the client.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            recorded.headers.emplace_back(name, value);
        }
        // One lock covers recording the request and reading the release count. A test that finds
        // the request and then releases it therefore raises the count above releases_seen, and the
        // release is not lost. The responder is copied so that it can run without this lock.
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        releases_seen = releases_;
        if (const auto found = responders_.find({request.method, request.path}); found != responders_.end())
            respond = found->second;
    }

    scripted_response script;
    if (respond) {
        // Responders run one at a time. mutex_ is free meanwhile, so a responder may call requests
        // or on without a deadlock.
        std::lock_guard lock(responding_);
        script = respond(recorded);
    } else {
        script = next_response(request.method, request.path);
    }
    // The hold comes first and the delay starts after the release. Either wait returns false only
    // on a stop.
    if ((script.held && !wait_for_release(releases_seen)) || !wait(script.delay)) {
        response.status = 503;
        response.set_content("server stopped", "text/plain");
        return;
    }

    response.status = script.status;
    std::string content_type = script.content_type;
    for (const auto& [name, value] : script.headers) {
        // Kept out of the general headers because the content calls below set the type themselves,
        // and adding it here would send it twice.
        if (same_name(name, "Content-Type"))
            content_type = value;
        else
            response.headers.emplace(name, value);
    }

    // Bodies go out through a provider so that the server library sends them as
    // they are: it would compress a plain body for a client that accepts gzip.
    if (script.body.empty()) {
        // With an empty body the trickle, chunk and drop settings have no effect.
        response.set_content(std::string(), content_type);
        return;
    }
    // The providers run after this method has returned, so they share ownership of the body.
    auto body = std::make_shared<std::string>(std::move(script.body));
    // Tested first, so a trickled response ignores the chunked and drop_after settings.
    if (script.trickled) {
        const scripted_response::trickle trickle = *script.trickled;
        response.set_content_provider(body->size(), content_type,
                                      [this, body, trickle](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (!wait(trickle.between))
                                              return false;
                                          // At least one byte, so that a piece size of 0 still
                                          // makes progress. Ten bytes in pieces of 4 go out as 4,
                                          // 4 and 2, with a wait before each.
                                          const std::size_t size = std::min(
                                              std::max<std::size_t>(trickle.piece_size, 1), body->size() - offset);
                                          sink.write(body->data() + offset, size);
                                          return true;
                                      });
        return;
    }
    if (script.chunked) {
        const std::size_t piece = std::max<std::size_t>(*script.chunked, 1);
        const std::optional<std::size_t> drop_after = script.drop_after;
        response.set_chunked_content_provider(
            content_type, [body, piece, drop_after](std::size_t offset, httplib::DataSink& sink) {
                // With 10 bytes, pieces of 4 and a drop after 6, the chunks are 4 and 2 bytes, and
                // the next call ends the connection.
                const std::size_t end = drop_after ? std::min(*drop_after, body->size()) : body->size();
                if (offset >= end) {
                    if (drop_after)
                        return false; // closes the connection before the last chunk
                    sink.done();
                    return true;
                }
                sink.write(body->data() + offset, std::min(piece, end - offset));
                return true;
            });
        return;
    }
    const bool complete = !script.drop_after;
    // The declared length below stays the full size: with 10 bytes and a drop after 4, the client
    // is promised 10 and receives 4.
    const std::size_t sent = complete ? body->size() : std::min(*script.drop_after, body->size());
    response.set_content_provider(body->size(), content_type,
                                  [body, sent, complete](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // Also keeps the unsigned difference from wrapping around.
                                      if (offset < sent)
                                          sink.write(body->data() + offset, sent - offset);
                                      return complete; // false closes the connection mid-body
                                  });
}

} // namespace support
