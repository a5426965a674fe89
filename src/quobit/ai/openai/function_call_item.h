#pragma once

#include <string>

namespace quobit::ai::openai {

// A "function_call" entry of a Responses reply's "output".
struct function_call_item {
    // As received; sent back unchanged with the call's output.
    std::string call_id;
    // The tool's name.
    std::wstring name;
    // The arguments' JSON text as received, not parsed.
    std::wstring arguments;
};

} // namespace quobit::ai::openai
