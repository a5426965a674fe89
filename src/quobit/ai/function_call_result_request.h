#pragma once

#include "quobit/ai/agent_request.h"

#include <string>
#include <utility>

namespace quobit::ai {

// The answer to one function call of the model.
class function_call_result_request : public agent_request {
public:
    function_call_result_request() = default;
    function_call_result_request(std::string call_id, std::wstring output)
        : call_id(std::move(call_id)), output(std::move(output))
    {}

    // The id of the call being answered, byte for byte as it arrived (UTF-8).
    std::string call_id;
    // The tool's output; a failure begins with "error: ".
    std::wstring output;
};

} // namespace quobit::ai
