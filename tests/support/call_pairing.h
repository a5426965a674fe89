#pragma once

#include <optional>
#include <string>
#include <vector>

namespace support {

// One request of a conversation with an AI service, as the service sees it.
struct conversation_step {
    // The call ids that the request answers, in order.
    std::vector<std::string> outputs;
    // Whether the request brings new input (a user message, after the outputs).
    bool has_message = false;
    // The call the service answered it with; none for a final answer or a failure.
    std::optional<std::string> call;
    // The service failed it (a 5xx): it took nothing of it.
    bool failed = false;
};

// The rule of a conversation service that runs tool calls: each call of the
// model gets exactly one output, and new input is taken only once every call
// has one (else the service answers every later request with HTTP 400 "No
// tool output found for function call ..."). Returns the first breach over
// `steps`, in order, as text; empty when there is none.
std::string first_pairing_fault(const std::vector<conversation_step>& steps);

} // namespace support
