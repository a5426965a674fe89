#pragma once

#include <cstdint>

namespace support {

// Lowers the largest file size that this process may write, for tests of write
// failures (tests run as root, so permissions never make a write fail). Writing
// beyond the limit then fails with an error instead of raising SIGXFSZ, which is
// ignored while the limit is in place. The destructor restores both.
//
// Where the platform has no such limit, `active` is false and nothing changes.
class file_size_limit {
public:
    explicit file_size_limit(std::uint64_t bytes);
    ~file_size_limit();

    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

    bool active() const noexcept { return active_; }

private:
    bool active_ = false;
    std::uint64_t previous_limit_ = 0;
    void (*previous_handler_)(int) = nullptr;
};

} // namespace support
