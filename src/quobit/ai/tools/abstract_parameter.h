#pragma once

#include <string>

namespace quobit::ai::tools {

class abstract_type;

// One parameter of a tool. Every parameter is required.
class abstract_parameter {
public:
    virtual ~abstract_parameter() = default;
    virtual const std::wstring& name() const = 0;
    virtual const std::wstring& description() const = 0;
    virtual const abstract_type* type() const = 0;
};

} // namespace quobit::ai::tools
