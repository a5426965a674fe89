#pragma once

// A recorded edit, one step (or part of one step) of the undo history. Kinds
// are told apart with dynamic_cast.

namespace tmvc {

template <class Char>
class modification {
public:
    modification() = default;
    modification(const modification&) = delete;
    modification& operator=(const modification&) = delete;
    virtual ~modification() = default;
};

} // namespace tmvc
