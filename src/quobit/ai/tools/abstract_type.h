#pragma once

namespace quobit::ai::tools {

// The type of a tool parameter or of an object member. Kinds are told apart
// with dynamic_cast.
class abstract_type {
public:
    virtual ~abstract_type() = default;
};

} // namespace quobit::ai::tools
