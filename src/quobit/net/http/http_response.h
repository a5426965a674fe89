#pragma once

#include <map>
#include <string>

namespace quobit::net {

// One received HTTP reply, whatever its status.
struct http_response {
    // The HTTP status code.
    int status = 0;
    // Header names and values as the transport reports them, bytes unconverted;
    // one entry per name, the first occurrence of a repeated name wins.
    std::map<std::string, std::string> headers;
    // The raw bytes of the body; may hold any byte and may be empty.
    std::string body;
};

} // namespace quobit::net
