/*
 * Notes what the client passes in a shared list and returns a handle that does nothing; the
 * completion callback is dropped, so no answer ever arrives.
 */
#include "support/recording_http_transport.h"

#include <utility>

namespace support {

namespace {

// A transfer that never ends; aborting it reports nothing.
struct idle_request : quobit::net::http_request_impl {
    void abort() override {}
};

} // namespace

std::unique_ptr<quobit::net::http_request_impl> recording_http_transport::request(
    quobit::net::http_request_type type, const std::string& url, const std::map<std::string, std::string>& headers,
    std::string body, std::chrono::milliseconds transfer_timeout, const completion&)
{
    // Only the body arrives by value and can be moved; the others are references and are copied.
    requests->push_back({type, url, headers, std::move(body), transfer_timeout});
    return std::make_unique<idle_request>();
}

} // namespace support
