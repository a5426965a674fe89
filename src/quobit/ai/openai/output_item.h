#pragma once

#include "quobit/ai/openai/function_call_item.h"
#include "quobit/ai/openai/message_item.h"

#include <variant>

namespace quobit::ai::openai {

// One entry of a Responses reply's "output" that the back-end uses.
using output_item = std::variant<message_item, function_call_item>;

} // namespace quobit::ai::openai
