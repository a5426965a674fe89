#pragma once

namespace quobit::async {

// A running operation. `cancel` means its completion must not run; `release`
// means its holder gives it up (it frees itself once released and finished).
class abstract_async_operation {
public:
    virtual ~abstract_async_operation() = default;
    virtual void cancel() = 0;
    virtual void release() = 0;
};

} // namespace quobit::async
