#pragma once

// The system instructions that the text agent sends to the model.

#include <string>

namespace quobit::text {

// With every chat message in the access mode read.
extern const std::wstring read_instructions;

// With every chat message in the access mode write.
extern const std::wstring write_instructions;

// With a text action that the back-end cannot run itself.
extern const std::wstring action_instructions;

} // namespace quobit::text
