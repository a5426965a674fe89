#pragma once

#include "quobit/ai/tools/abstract_type.h"

namespace quobit::ai::tools {

// A JSON boolean. No tool reads values of this kind.
class boolean : public abstract_type {};

} // namespace quobit::ai::tools
