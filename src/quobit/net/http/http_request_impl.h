#pragma once

namespace quobit::net {

// The transport's handle of one running transfer. Once it is destroyed, the
// completion function it was started with is never called.
class http_request_impl {
public:
    virtual ~http_request_impl() = default;

    // Stops the transfer. The transport may report the aborted transfer from
    // inside this call.
    virtual void abort() = 0;
};

} // namespace quobit::net
