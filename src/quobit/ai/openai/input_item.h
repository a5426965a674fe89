#pragma once

#include "quobit/ai/openai/function_call_output.h"
#include "quobit/ai/openai/input_message.h"

#include <variant>

namespace quobit::ai::openai {

// One element of a Responses request's "input".
using input_item = std::variant<input_message, function_call_output>;

} // namespace quobit::ai::openai
