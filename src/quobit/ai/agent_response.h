#pragma once

namespace quobit::ai {

// A response of an agent back-end. Kinds are told apart with dynamic_cast.
class agent_response {
public:
    virtual ~agent_response() = default;
};

} // namespace quobit::ai
