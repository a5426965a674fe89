#pragma once

#include "quobit/ai/tools/abstract_type.h"
#include "quobit/ai/tools/value_of.h"

#include <cstdint>
#include <string>

namespace quobit::ai::tools {

// A JSON string; read as std::wstring.
class string : public abstract_type {};

template <>
struct value_of<string> {
    using type = std::wstring;
};

} // namespace quobit::ai::tools
