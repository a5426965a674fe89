#pragma once

#include <string>

namespace quobit::ai {

// The output that a function call gets when its turn ends before the tool ran.
inline const wchar_t* const stopped_turn_output = L"error: the turn was stopped";

// A function call of the model that an earlier turn left without an output the
// service received: the turn stopped before the tool ran, or the request
// carrying its output failed. The service refuses all new input of a
// conversation while one of its calls has no output, so these go out first,
// with the next message.
struct unanswered_call {
    // As the back-end reported it (UTF-8).
    std::string call_id;
    // The tool the model asked for; the cloud chat wants it beside the id.
    std::wstring name;
    // What the call is answered with; begins "error: ".
    std::wstring output;
};

} // namespace quobit::ai
