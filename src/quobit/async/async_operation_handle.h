#pragma once

#include "quobit/async/abstract_async_operation.h"

#include <type_traits>
#include <utility>

namespace quobit::async {

// Holds one running operation, or none. Handles move, never copy. Dropping or
// reassigning a handle releases the operation it held without cancelling it: the
// completion still runs. An owner that must not be called back any more cancels
// first (`cancel`), then lets the handle go.
template <class T>
class async_operation_handle {
public:
    async_operation_handle() = default;
    explicit async_operation_handle(T* operation) noexcept : operation_(operation) {}

    async_operation_handle(async_operation_handle&& other) noexcept
        : operation_(std::exchange(other.operation_, nullptr))
    {}

    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>)
        async_operation_handle(async_operation_handle<U>&& other)
    noexcept : operation_(other.detach()) {}

    async_operation_handle& operator=(async_operation_handle&& other) noexcept
    {
        if (this != &other) {
            T* previous = std::exchange(operation_, std::exchange(other.operation_, nullptr));
            if (previous)
                previous->release();
        }
        return *this;
    }

    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) async_operation_handle& operator=(
        async_operation_handle<U>&& other) noexcept
    {
        return *this = async_operation_handle(std::move(other));
    }

    async_operation_handle(const async_operation_handle&) = delete;
    async_operation_handle& operator=(const async_operation_handle&) = delete;

    ~async_operation_handle() { release(); }

    // The completion will not run. Does nothing on an empty handle.
    void cancel() const
    {
        if (operation_)
            operation_->cancel();
    }

    // Gives the operation up without cancelling it; the handle is empty afterwards.
    void release() noexcept
    {
        if (T* operation = std::exchange(operation_, nullptr))
            operation->release();
    }

    // Cancels, then releases: what an owner does when it replaces or abandons a pending operation.
    void cancel_and_release() noexcept
    {
        cancel();
        release();
    }

    // Hands the held operation over without releasing it.
    T* detach() noexcept { return std::exchange(operation_, nullptr); }

    T* get() const noexcept { return operation_; }
    explicit operator bool() const noexcept { return operation_ != nullptr; }

private:
    T* operation_ = nullptr;
};

} // namespace quobit::async
