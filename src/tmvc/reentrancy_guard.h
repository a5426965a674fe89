#pragma once

// Marks a stretch of code as running, for the callbacks it sets off: the flag
// holds `active` for the guard's lifetime and gets its previous value back at
// the end (also when an exception passes), so guards of one flag nest.

#include <utility>

namespace tmvc {

class reentrancy_guard {
public:
    explicit reentrancy_guard(bool& flag, bool active = true) : flag_(flag), previous_(std::exchange(flag, active)) {}
    ~reentrancy_guard() { flag_ = previous_; }

    reentrancy_guard(const reentrancy_guard&) = delete;
    reentrancy_guard& operator=(const reentrancy_guard&) = delete;

private:
    bool& flag_;
    bool previous_;
};

} // namespace tmvc
