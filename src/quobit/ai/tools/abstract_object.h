#pragma once

#include "quobit/ai/tools/abstract_type.h"

#include <cstddef>

namespace quobit::ai::tools {

class abstract_member;

// A JSON object with named members, all of them required.
class abstract_object : public abstract_type {
public:
    virtual std::size_t member_count() const = 0;
    // nullptr for an index at or past the count.
    virtual const abstract_member* member(std::size_t index) const = 0;
};

} // namespace quobit::ai::tools
