#pragma once

// An allocator that leaves the elements a container makes room for (by
// `resize` with no value) default-initialised: units of text, left unset.
//
// An undo step of a large edit holds a copy of many megabytes. New memory
// costs most where it is first written, and a `std::vector` of the standard
// allocator writes zeros into all of it on one thread before the copy. Made
// with this allocator, the room is taken untouched and threads copy into
// their parts of it side by side.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tmvc {

template <class T>
class default_init_allocator : public std::allocator<T> {
public:
    template <class U>
    struct rebind {
        using other = default_init_allocator<U>;
    };

    default_init_allocator() noexcept = default;

    template <class U>
    default_init_allocator(const default_init_allocator<U>&) noexcept
    {}

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }

    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

} // namespace tmvc
