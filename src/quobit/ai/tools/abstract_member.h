#pragma once

#include <string>

namespace quobit::ai::tools {

class abstract_type;

// One member of an object type.
class abstract_member {
public:
    virtual ~abstract_member() = default;
    // UTF-8 name, fixed at compile time.
    virtual std::string name() const = 0;
    virtual const std::wstring& description() const = 0;
    virtual const abstract_type* type() const = 0;
};

} // namespace quobit::ai::tools
