#pragma once

#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/net/http/http_client_impl.h"
#include "quobit/net/http/http_request.h"
#include "quobit/net/http/http_request_type.h"
#include "quobit/net/http/http_response.h"

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quobit::net {

// The program's HTTP client: sends requests through its transport and owns every
// request that is still alive. Every response that carries an HTTP status, 4xx
// and 5xx included, completes with a value; only a failed transfer completes with
// an error. Used on the UI thread only.
class http_client {
public:
    explicit http_client(std::unique_ptr<http_client_impl>&& impl);
    // Frees every live request without calling its callback, then the transport,
    // which stops every transfer still running.
    ~http_client();

    http_client(const http_client&) = delete;
    http_client& operator=(const http_client&) = delete;

    // Starts a request at once. `url` is absolute and UTF-8; headers and body go
    // out unchanged (a GET sends no body). A transfer during which nothing
    // arrives for `transfer_timeout` fails with http_client_impl::timed_out_text,
    // so that no request waits for ever on a server that took it and never
    // answers. The body is taken over: a caller with a long one moves it in.
    // Attach the completion with `set_callback` on the returned
    // request before control returns to the event loop.
    async::async_operation_handle<http_request> request(http_request_type type, const std::string& url,
                                                        const std::map<std::string, std::string>& headers,
                                                        std::string body, std::chrono::milliseconds transfer_timeout);

    // For tests: requests started afterwards wait at most `longest` for the
    // next byte, whatever their callers ask for; std::nullopt lifts the limit.
    void limit_transfer_timeouts(std::optional<std::chrono::milliseconds> longest) { longest_timeout_ = longest; }

    // What the request's own `cancel` and `release` do.
    void cancel_request(http_request* request);
    void release_request(http_request* request);

    // Stops every transfer still running, without calling any callback, and
    // destroys the transport; the requests stay alive until their holders
    // release them. For the end of the program, while the transport's toolkit
    // still exists. A request made afterwards throws std::logic_error.
    void shut_down();

    // Number of requests not yet freed (for diagnostics and tests).
    std::size_t live_request_count() const noexcept { return requests_.size(); }

private:
    // The transport reported the transfer of `request`.
    void on_request_finished(http_request* request, async::async_result<http_response>&& result);
    // Unlinks a request that is finished and released, and deletes it.
    void free_request(http_request* request) noexcept;

    std::unique_ptr<http_client_impl> impl_;
    std::list<std::unique_ptr<http_request>> requests_;
    std::optional<std::chrono::milliseconds> longest_timeout_;
    bool destroying_ = false;
};

} // namespace quobit::net
