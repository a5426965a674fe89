#pragma once

#include <string>

namespace quobit::ai::openai {

// An input item that answers one function call of the model.
struct function_call_output {
    // The id of the answered call, byte for byte as it arrived.
    std::string call_id;
    // The tool's result text.
    std::wstring output;
};

} // namespace quobit::ai::openai
