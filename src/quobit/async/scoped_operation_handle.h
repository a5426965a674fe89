#pragma once

#include "quobit/async/async_operation_handle.h"

#include <type_traits>
#include <utility>

namespace quobit::async {

// The owning form of an operation handle: whoever holds it must not be called
// back once it lets the operation go. Destroying it, or assigning another handle
// to it, cancels the operation it held and then releases it; `release` gives the
// operation up without cancelling it, so the completion still runs.
//
// Cancelling and releasing from inside the operation's own completion is safe:
// an operation counts as finished only after its completion has returned.
template <class T>
class scoped_operation_handle {
public:
    scoped_operation_handle() = default;

    // Takes over what `handle` held; `handle` is empty afterwards.
    scoped_operation_handle(async_operation_handle<T>&& handle) noexcept : handle_(std::move(handle)) {}

    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>)
        scoped_operation_handle(async_operation_handle<U>&& handle)
    noexcept : handle_(std::move(handle)) {}

    scoped_operation_handle(scoped_operation_handle&& other) noexcept : handle_(std::move(other.handle_)) {}

    // Cancels and releases the operation held so far, then holds `other`'s.
    scoped_operation_handle& operator=(scoped_operation_handle&& other) noexcept
    {
        if (this != &other)
            replace(std::move(other.handle_));
        return *this;
    }

    scoped_operation_handle& operator=(async_operation_handle<T>&& handle) noexcept
    {
        replace(std::move(handle));
        return *this;
    }

    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) scoped_operation_handle& operator=(
        async_operation_handle<U>&& handle) noexcept
    {
        replace(async_operation_handle<T>(std::move(handle)));
        return *this;
    }

    scoped_operation_handle(const scoped_operation_handle&) = delete;
    scoped_operation_handle& operator=(const scoped_operation_handle&) = delete;

    ~scoped_operation_handle() { reset(); }

    // The completion will not run; the operation stays held. Nothing on an empty handle.
    void cancel() const { handle_.cancel(); }

    // Cancels, then releases: the handle is empty afterwards.
    void reset() noexcept
    {
        // Emptied before the operation hears of it: cancelling or releasing may
        // destroy state whose destruction reaches this handle again.
        async_operation_handle<T> doomed(std::move(handle_));
        doomed.cancel_and_release();
    }

    // Gives the operation up without cancelling it: it runs to its end and still
    // calls its completion. The handle is empty afterwards.
    void release() noexcept { handle_.release(); }

    T* get() const noexcept { return handle_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

private:
    void replace(async_operation_handle<T>&& handle) noexcept
    {
        async_operation_handle<T> previous(std::exchange(handle_, std::move(handle)));
        previous.cancel_and_release();
    }

    async_operation_handle<T> handle_;
};

} // namespace quobit::async
