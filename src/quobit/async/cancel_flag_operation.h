#pragma once

#include "quobit/async/abstract_async_operation.h"

#include <memory>
#include <utility>

namespace quobit::async {

// A caller's handle on work that goes on whatever the caller does: cancelling
// only raises the shared flag, which the work reads before it runs the
// caller's completion. Frees itself on release.
class cancel_flag_operation final : public abstract_async_operation {
public:
    explicit cancel_flag_operation(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() override { *cancelled_ = true; }
    void release() override { delete this; }

private:
    ~cancel_flag_operation() override = default;

    std::shared_ptr<bool> cancelled_;
};

} // namespace quobit::async
