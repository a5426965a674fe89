#pragma once

namespace quobit::ai {

// A request handed to an agent back-end. Kinds are told apart with dynamic_cast.
class agent_request {
public:
    virtual ~agent_request() = default;
};

} // namespace quobit::ai
