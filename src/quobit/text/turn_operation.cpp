#include "quobit/text/turn_operation.h"

#include <utility>

namespace quobit::text {

turn_operation::turn_operation(std::weak_ptr<state> turn) : turn_(std::move(turn)) {}

turn_operation::~turn_operation() = default;

void turn_operation::cancel()
{
    const auto turn = turn_.lock();
    if (!turn || turn->replied || turn->cancelled)
        return;
    turn->cancelled = true;
    turn->request.cancel();
    if (turn->on_cancelled)
        turn->on_cancelled(); // may drop the agent's share of `turn`; ours keeps it
}

void turn_operation::release()
{
    delete this;
}

} // namespace quobit::text
