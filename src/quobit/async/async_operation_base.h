#pragma once

#include "quobit/async/abstract_async_operation.h"

#include <functional>

namespace quobit::async {

template <class T>
class async_operation_queue;

// An operation of an async_operation_queue: the action to run and its three flags.
template <class T>
class async_operation_base : public abstract_async_operation {
public:
    async_operation_base(const std::function<void()>& action, async_operation_queue<T>* queue)
        : action(action), queue(queue)
    {}

    void cancel() override { cancelled = true; }

    void release() override
    {
        released = true;
        if (finished)
            queue->free_operation(static_cast<T*>(this)); // `this` is gone afterwards
    }

    std::function<void()> action;
    async_operation_queue<T>* queue;
    bool cancelled = false;
    bool released = false;
    bool finished = false;
};

} // namespace quobit::async
