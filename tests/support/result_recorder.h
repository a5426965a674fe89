#pragma once

#include "quobit/async/async_result.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace support {

// Collects every result that a completion callback receives, for tests of
// asynchronous operations. Keep the recorder alive until the queue has run.
template <class T>
class result_recorder {
public:
    std::function<void(const quobit::async::async_result<T>&)> callback()
    {
        return [this](const quobit::async::async_result<T>& result) { results.push_back(result); };
    }

    std::size_t count() const noexcept { return results.size(); }
    const quobit::async::async_result<T>& last() const { return results.back(); }

    std::vector<quobit::async::async_result<T>> results;
};

} // namespace support
