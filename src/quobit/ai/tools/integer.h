#pragma once

#include "quobit/ai/tools/abstract_type.h"
#include "quobit/ai/tools/value_of.h"

#include <cstdint>
#include <string>

namespace quobit::ai::tools {

// A JSON integer; read as a signed 64-bit integer.
class integer : public abstract_type {};

template <>
struct value_of<integer> {
    using type = std::int64_t;
};

} // namespace quobit::ai::tools
