#pragma once

#include <optional>
#include <string>

namespace quobit::async {

// The outcome of one asynchronous operation. Success is a value, never an empty error.
//
// A failure that a service answered also carries what the service said beside
// the text meant for the user: a caller that must tell one failure from another
// ("that chat is not there" from "try later") reads these, never the text.
template <class T>
struct async_result {
    std::wstring error;
    std::optional<T> value;
    // The HTTP status with which the service refused; 0 for any other failure
    // (no reply, a reply that could not be read).
    int status = 0;
    // The error code of that refusal ("NOT_FOUND"); empty when it gave none.
    std::string code;
};

} // namespace quobit::async
