#pragma once

namespace quobit::net {

// The method of an HTTP request. The values are fixed.
enum class http_request_type {
    GET = 0, // no body is sent
    POST = 1,
    PUT = 2,
    PATCH = 3,
    DELETE = 4, // the body is sent too
};

} // namespace quobit::net
