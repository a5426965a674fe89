#pragma once

#include <optional>
#include <string>

namespace quobit::async {

// The outcome of one asynchronous operation. Success is a value, never an empty error.
template <class T>
struct async_result {
    std::wstring error;
    std::optional<T> value;
};

} // namespace quobit::async
