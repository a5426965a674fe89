#pragma once

#include "quobit/async/async_operation_base.h"

namespace quobit::async {

// The only kind of operation that the event queue makes.
class simple_async_operation : public async_operation_base<simple_async_operation> {
public:
    using async_operation_base::async_operation_base;
};

} // namespace quobit::async
