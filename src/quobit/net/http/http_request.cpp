#include "quobit/net/http/http_request.h"

#include "quobit/net/http/http_client.h"

#include <utility>

namespace quobit::net {

http_request::http_request(http_client* client) : client_(client) {}

http_request::~http_request()
{
    callback_ = nullptr;
    impl_.reset();
}

void http_request::set_callback(const callback_type& callback)
{
    callback_ = callback;
}

void http_request::cancel()
{
    client_->cancel_request(this);
}

void http_request::release()
{
    client_->release_request(this); // `this` may be gone afterwards
}

void http_request::set_impl(std::unique_ptr<http_request_impl>&& impl)
{
    impl_ = std::move(impl);
}

void http_request::complete(async::async_result<http_response>&& result)
{
    finished_ = true;
    if (!callback_)
        return;
    // The callback leaves the request before it runs: it may release the
    // request, which then is freed at once.
    callback_type callback = std::exchange(callback_, nullptr);
    callback(std::move(result));
    // `this` may be gone here.
}

void http_request::drop_callback()
{
    finished_ = true;
    // Destroying the callback may release this request (and so free it): let it
    // die last and touch nothing afterwards.
    callback_type doomed = std::exchange(callback_, nullptr);
}

} // namespace quobit::net
