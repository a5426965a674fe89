/*
 * Replays a conversation request by request, keeping calls that still wait for an output apart
 * from those already answered, and words the first breach it meets.
 */
#include "support/call_pairing.h"

#include <set>

namespace support {

std::string first_pairing_fault(const std::vector<conversation_step>& steps)
{
    std::set<std::string> open_calls;
    std::set<std::string> answered;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const conversation_step& step = steps[i];
        // A failed request changes neither set, so its outputs can be sent again.
        if (step.failed)
            continue;
        const std::string where = "request " + std::to_string(i) + ": ";
        for (const std::string& id : step.outputs) {
            // Tested before the erase below, which would otherwise report a repeated output as one
            // for an unknown call.
            if (answered.count(id))
                return where + "a second output for call " + id;
            if (!open_calls.erase(id))
                return where + "an output for call " + id + ", which the model did not make";
            answered.insert(id);
        }
        // The outputs were taken off first, so one request may answer a call and bring a message.
        if (step.has_message && !open_calls.empty())
            return where + "No tool output found for function call " + *open_calls.begin();
        if (step.call)
            open_calls.insert(*step.call);
    }
    return {};
}

} // namespace support
