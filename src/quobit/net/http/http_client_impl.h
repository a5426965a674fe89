#pragma once

#include "quobit/async/async_result.h"
#include "quobit/net/http/http_request_impl.h"
#include "quobit/net/http/http_request_type.h"
#include "quobit/net/http/http_response.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quobit::net {

// The transport side of the HTTP client.
class http_client_impl {
public:
    // Takes the result over: a reply's body can be many megabytes.
    using completion = std::function<void(async::async_result<http_response>&&)>;

    virtual ~http_client_impl() = default;

    // Starts the transfer and returns its handle at once. A copy of `on_done` is
    // called exactly once, later, on the UI thread (possibly from inside the
    // handle's `abort`): with a value for every complete response that carried
    // an HTTP status, whatever the status, and with the transport's message as
    // the error when the transfer failed. A transfer during which nothing
    // arrives for `transfer_timeout` (each byte received starts the wait
    // again) fails with timed_out_text. The body is taken over, not copied.
    virtual std::unique_ptr<http_request_impl> request(http_request_type type, const std::string& url,
                                                       const std::map<std::string, std::string>& headers,
                                                       std::string body, std::chrono::milliseconds transfer_timeout,
                                                       const completion& on_done) = 0;

    // The error of a transfer that timed out.
    static constexpr const wchar_t* timed_out_text = L"The server did not answer in time";
};

} // namespace quobit::net
