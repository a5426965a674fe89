#pragma once

#include "quobit/ai/unanswered_call.h"

namespace quobit::ai {

// A function call of a conversation that owes the service an output, as it
// is kept between the lives of the agents of that conversation.
struct owed_call {
    unanswered_call call;
    // An output for it went out and no answer came back (the program ended, or
    // the agent went, while the request was under way; or a message carrying
    // it again was refused): the service may have taken it or not. Such a call
    // is not answered again unasked, since a second output is refused as well;
    // it is answered when the service says that it still lacks one, and
    // forgotten once the service takes new input.
    bool in_doubt = false;
};

} // namespace quobit::ai
