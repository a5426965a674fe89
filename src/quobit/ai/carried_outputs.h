#pragma once

#include "quobit/ai/owed_calls.h"

#include <memory>
#include <string>
#include <vector>

namespace quobit::ai {

// The function calls whose outputs one request carries to the service. Unless
// the request succeeds, they are due again, to go out with the next message:
// when it fails, with the error as their output (the service may not have
// them); when it is cancelled or never completes, as stopped. Held by the
// request's continuation, which may outlive the agent: the calls are reached
// through a weak pointer, and once the agent is gone, what its store kept of
// them stands. While it is not settled, the request counts as one whose reply
// the conversation awaits (owed_calls::reply_awaited).
class carried_outputs {
public:
    // `brings_message`: the request starts a turn, so its success also tells
    // that the service took new input.
    // `agent` is the number under which the sending agent joined the list.
    carried_outputs(std::weak_ptr<owed_calls> owner, int agent, std::vector<std::string> call_ids, bool brings_message);
    // Gives the calls back as stopped unless the request was settled.
    ~carried_outputs();

    carried_outputs(const carried_outputs&) = delete;
    carried_outputs& operator=(const carried_outputs&) = delete;

    // The service answered: it has the outputs.
    void delivered();
    // The request failed with `error`: the calls go back with "error: " + error.
    void failed(const std::wstring& error);
    // The service refused the request for a call that lacks an output: it took
    // none of these, which go back with the outputs they had.
    void refused();
    // The service refused the request for another reason. False when it
    // carried no call; else they wait in doubt (owed_calls::hold_back).
    bool held_back();

private:
    void settle();
    void give_back(const std::wstring& output);

    std::weak_ptr<owed_calls> owner_;
    int agent_ = 0;
    std::vector<std::string> call_ids_;
    bool brings_message_ = false;
    bool settled_ = false;
};

} // namespace quobit::ai
