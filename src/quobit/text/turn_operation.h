#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"

#include <functional>
#include <memory>

namespace quobit::text {

// The caller's handle on a chat turn whose first request the text agent holds
// as well, so that the agent can stop the turn when it goes away even if the
// caller never does. Cancelling before the first reply cancels that request
// and ends the turn (`on_cancelled` tells the agent); once the first reply has
// arrived, the turn is over or the agent is gone, it does nothing.
class turn_operation : public async::abstract_async_operation {
public:
    struct state {
        async::async_operation_handle<async::abstract_async_operation> request;
        std::function<void()> on_cancelled;
        bool replied = false;
        bool cancelled = false;
    };

    explicit turn_operation(std::weak_ptr<state> turn);

    void cancel() override;
    // The caller gives the handle up: frees this object.
    void release() override;

private:
    ~turn_operation() override;

    std::weak_ptr<state> turn_;
};

} // namespace quobit::text
