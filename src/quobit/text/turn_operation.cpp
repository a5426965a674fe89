#include "quobit/text/turn_operation.h"

#include <utility>

namespace quobit::text {

turn_operation::turn_operation(std::weak_ptr<state> turn) : turn_(std::move(turn)) {}

turn_operation::~turn_operation() = default;

void turn_operation::cancel()
{
    if (const auto turn = turn_.lock()) {
        turn->cancelled = true;
        turn->request.cancel();
    }
}

void turn_operation::release()
{
    delete this;
}

} // namespace quobit::text
