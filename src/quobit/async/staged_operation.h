#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"

#include <memory>
#include <utility>

namespace quobit::async {

// A holder's handle on work done in stages, one operation after another (a
// request body made on a worker, the request, its reply read on a worker).
// The stages share `stages` with the handle: each one's completion starts the
// next and hands its operation over with `advance`, and the last one calls
// `finish` before it calls back. Cancelling cancels the stage under way, so
// nothing of it calls back and no later stage starts; releasing lets the
// stages run on to their end. Frees itself on release.
class staged_operation final : public abstract_async_operation {
public:
    class stages {
    public:
        // Makes `operation` the stage under way, releasing the one before,
        // which may be the stage whose completion is running.
        void advance(async_operation_handle<abstract_async_operation>&& operation) { current_ = std::move(operation); }

        // The last stage has finished: nothing is left to cancel.
        void finish() noexcept { current_.release(); }

    private:
        friend class staged_operation;

        async_operation_handle<abstract_async_operation> current_;
    };

    staged_operation() = default;

    const std::shared_ptr<stages>& shared() const noexcept { return stages_; }

    // Released too: its completion, which holds the stages, is then freed
    // once it is finished, so nothing keeps them alive in a circle.
    void cancel() override { stages_->current_.cancel_and_release(); }
    void release() override { delete this; }

private:
    ~staged_operation() override = default;

    std::shared_ptr<stages> stages_ = std::make_shared<stages>();
};

} // namespace quobit::async
