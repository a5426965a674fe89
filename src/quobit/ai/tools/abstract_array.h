#pragma once

#include "quobit/ai/tools/abstract_type.h"

namespace quobit::ai::tools {

// A JSON array whose elements share one type.
class abstract_array : public abstract_type {
public:
    virtual const abstract_type* item_type() const = 0;
};

} // namespace quobit::ai::tools
