#include "quobit/net/http/http_client.h"

#include "quobit/runtime/logging.h"
#include "utf/utf8.h"

#include <spdlog/spdlog.h>

#include <iterator>
#include <stdexcept>
#include <utility>

namespace quobit::net {

http_client::http_client(std::unique_ptr<http_client_impl>&& impl) : impl_(std::move(impl)) {}

http_client::~http_client()
{
    destroying_ = true;
    // Each request leaves the list before it dies, so that whatever its callback's
    // destruction does to the other requests finds the list consistent.
    while (!requests_.empty()) {
        std::unique_ptr<http_request> doomed = std::move(requests_.front());
        requests_.pop_front();
        doomed.reset();
    }
    impl_.reset();
}

async::async_operation_handle<http_request> http_client::request(http_request_type type, const std::string& url,
                                                                 const std::map<std::string, std::string>& headers,
                                                                 std::string body,
                                                                 std::chrono::milliseconds transfer_timeout)
{
    if (!impl_)
        throw std::logic_error("HTTP client is shut down");
    requests_.push_back(std::make_unique<http_request>(this));
    http_request* request = requests_.back().get();
    request->entry_ = std::prev(requests_.end());

    auto on_done = [this, request, url](async::async_result<http_response>&& result) {
        // Logged before the request's state is looked at: an aborted transfer of a
        // cancelled request shows up here too.
        if (!result.value)
            SPDLOG_LOGGER_ERROR(get_logger("http"), "response error {}: {}", url, utf::to_utf8_lossy(result.error));
        on_request_finished(request, std::move(result));
    };

    try {
        if (longest_timeout_ && transfer_timeout > *longest_timeout_)
            transfer_timeout = *longest_timeout_;
        request->set_impl(impl_->request(type, url, headers, std::move(body), transfer_timeout, on_done));
    } catch (...) {
        requests_.erase(request->entry_);
        throw;
    }
    return async::async_operation_handle<http_request>(request);
}

void http_client::cancel_request(http_request* request)
{
    if (request->cancelled_ || request->finished_)
        return;
    // Set first: the transport may report the aborted transfer from inside abort.
    request->cancelled_ = true;
    if (request->impl_)
        request->impl_->abort();
}

void http_client::shut_down()
{
    // A cancelled request may finish, and be freed, inside `cancel_request`, so
    // the search starts over after each one.
    for (;;) {
        http_request* running = nullptr;
        for (const auto& request : requests_) {
            if (!request->cancelled_ && !request->finished_) {
                running = request.get();
                break;
            }
        }
        if (!running)
            break;
        cancel_request(running);
    }
    impl_.reset();
}

void http_client::release_request(http_request* request)
{
    request->released_ = true;
    if (request->finished_)
        free_request(request);
}

void http_client::on_request_finished(http_request* request, async::async_result<http_response>&& result)
{
    // A request released before this point is freed here. One that is released
    // while its callback runs or dies is freed by that release, and is not
    // touched again.
    const bool was_released = request->released_;
    if (request->cancelled_)
        request->drop_callback();
    else
        request->complete(std::move(result));
    if (was_released)
        free_request(request);
}

void http_client::free_request(http_request* request) noexcept
{
    if (destroying_)
        return; // the destructor deletes every request
    std::unique_ptr<http_request> doomed = std::move(*request->entry_);
    requests_.erase(request->entry_);
    // `doomed` dies here, after the list no longer refers to it.
}

} // namespace quobit::net
