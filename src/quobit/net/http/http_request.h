#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_result.h"
#include "quobit/net/http/http_request_impl.h"
#include "quobit/net/http/http_response.h"

#include <functional>
#include <list>
#include <memory>

namespace quobit::net {

class http_client;

// One HTTP exchange of an http_client. The client owns it from creation until
// it is both finished and released.
class http_request : public async::abstract_async_operation {
public:
    // The result is the callback's to take: a reply's body can be many megabytes.
    using callback_type = std::function<void(async::async_result<http_response>&&)>;

    explicit http_request(http_client* client);
    // Destroys the callback without calling it, then the transport handle.
    ~http_request() override;

    http_request(const http_request&) = delete;
    http_request& operator=(const http_request&) = delete;

    // Stores a copy of `callback` as the completion, replacing any earlier one.
    // Set it before control returns to the event loop.
    void set_callback(const callback_type& callback);

    // Marks the request cancelled and aborts the transfer; the callback will not
    // run. Works once, and only while the request has not finished.
    void cancel() override;
    // Gives the request up. A finished request is freed at once (it is gone when
    // this returns), an unfinished one when its transfer is reported.
    void release() override;

    bool is_finished() const noexcept { return finished_; }
    bool is_released() const noexcept { return released_; }
    bool is_cancelled() const noexcept { return cancelled_; }

private:
    friend class http_client;

    // Stores the transport handle, deleting an earlier one.
    void set_impl(std::unique_ptr<http_request_impl>&& impl);
    // Marks the request finished and hands `result` to the callback, if any.
    void complete(async::async_result<http_response>&& result);
    // Marks the request finished and destroys the callback without calling it.
    void drop_callback();

    http_client* client_;
    std::unique_ptr<http_request_impl> impl_;
    bool finished_ = false;
    bool released_ = false;
    bool cancelled_ = false;
    callback_type callback_;
    // This request's entry in the client's list of live requests.
    std::list<std::unique_ptr<http_request>>::iterator entry_;
};

} // namespace quobit::net
