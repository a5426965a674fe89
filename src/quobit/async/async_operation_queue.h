#pragma once

#include "quobit/async/async_operation_handle.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quobit::async {

// Owns the live operations of a queue in creation order. An operation is freed
// exactly once, when it has both finished and been released.
template <class T>
class async_operation_queue {
public:
    async_operation_queue() = default;
    async_operation_queue(const async_operation_queue&) = delete;
    async_operation_queue& operator=(const async_operation_queue&) = delete;

    // Number of operations not yet freed (for diagnostics and tests).
    std::size_t live_operation_count() const noexcept { return operations_.size(); }

    // Called by an operation that is both finished and released.
    void free_operation(T* operation) noexcept
    {
        if (dropping_)
            return; // the queue is being destroyed and frees every operation itself
        auto it = std::find_if(operations_.begin(), operations_.end(),
                               [operation](const std::unique_ptr<T>& p) { return p.get() == operation; });
        if (it == operations_.end())
            return;
        std::unique_ptr<T> doomed = std::move(*it);
        operations_.erase(it);
        // `doomed` dies here, after the vector no longer refers to it: destroying
        // the action may release other operations of this queue.
    }

protected:
    ~async_operation_queue() { drop_all(); }

    // Creates an operation for `action` and hands a runner to `post`, which must
    // run it once, later. The runner holds pointers only, never vector positions,
    // so actions may post further actions and release their own operation.
    template <class F>
    async_operation_handle<T> start(const std::function<void()>& action, F&& post)
    {
        auto operation = std::make_unique<T>(action, this);
        T* raw = operation.get();
        operations_.push_back(std::move(operation));
        try {
            std::forward<F>(post)(std::function<void()>([this, raw] { run(raw); }));
        } catch (...) {
            free_operation(raw);
            throw;
        }
        return async_operation_handle<T>(raw);
    }

    // Destroys every operation without running its action. The actions go first,
    // while every operation still exists: an action may hold the handle of another
    // pending operation (or its own), and destroying that handle releases it.
    void drop_all() noexcept
    {
        dropping_ = true;
        for (std::size_t i = 0; i < operations_.size(); ++i) {
            std::function<void()> doomed = std::exchange(operations_[i]->action, nullptr);
        }
        operations_.clear();
    }

private:
    void run(T* operation)
    {
        if (!operation->cancelled && operation->action)
            operation->action();
        operation->finished = true;
        if (operation->released)
            free_operation(operation);
    }

    std::vector<std::unique_ptr<T>> operations_;
    bool dropping_ = false;
};

} // namespace quobit::async
