#pragma once

#include "quobit/ai/tools/abstract_type.h"

namespace quobit::ai::tools {

// A JSON number. No tool reads values of this kind.
class number : public abstract_type {};

} // namespace quobit::ai::tools
