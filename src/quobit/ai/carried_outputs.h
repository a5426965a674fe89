#pragma once

#include "quobit/ai/unanswered_call.h"

#include <memory>
#include <string>
#include <vector>

namespace quobit::ai {

// The function calls whose outputs one request carries to the service. Unless
// the request succeeds, they go back to the agent's list of unanswered calls,
// to go out with its next message: when it fails, with the error as their
// output (the service may not have them); when it is cancelled or never
// completes, as stopped. Held by the request's continuation, which may outlive
// the agent: the list is reached through a weak pointer.
class carried_outputs {
public:
    using call_list = std::vector<unanswered_call>;

    carried_outputs(std::weak_ptr<call_list> owner, call_list calls);
    // Gives the calls back as stopped unless the request was settled.
    ~carried_outputs();

    carried_outputs(const carried_outputs&) = delete;
    carried_outputs& operator=(const carried_outputs&) = delete;

    // The service answered: it has the outputs.
    void delivered();
    // The request failed with `error`: the calls go back with "error: " + error.
    void failed(const std::wstring& error);

private:
    void give_back(const std::wstring& output);

    std::weak_ptr<call_list> owner_;
    call_list calls_;
    bool settled_ = false;
};

} // namespace quobit::ai
