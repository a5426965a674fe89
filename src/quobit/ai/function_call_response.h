#pragma once

#include "quobit/ai/agent_response.h"

#include <string>
#include <utility>

namespace quobit::ai {

// The model asks for one tool call.
class function_call_response : public agent_response {
public:
    function_call_response() = default;
    function_call_response(std::string call_id, std::wstring name, std::wstring arguments)
        : call_id(std::move(call_id)), name(std::move(name)), arguments(std::move(arguments))
    {}

    // The back-end's id of this call (UTF-8), returned unchanged in the answer.
    std::string call_id;
    std::wstring name;
    // The arguments as JSON text, not parsed by the back-end.
    std::wstring arguments;
};

} // namespace quobit::ai
