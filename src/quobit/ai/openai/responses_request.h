#pragma once

#include "quobit/ai/openai/input_item.h"

#include <string>
#include <vector>

namespace quobit::ai::openai {

// One call to the Responses API, without the tools and options that the
// back-end adds to the body.
struct responses_request {
    std::wstring model;
    // The input items, in order.
    std::vector<input_item> input;
    // The server-side conversation that the call continues (UTF-8); empty for none.
    std::string conversation;
    // Instructions for the model; empty for none.
    std::wstring instructions;
};

} // namespace quobit::ai::openai
