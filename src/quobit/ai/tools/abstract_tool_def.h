#pragma once

#include <cstddef>
#include <string>

namespace quobit::ai::tools {

class abstract_parameter;

// What the model is told about a tool: its name, its description and its
// parameters in declaration order.
class abstract_tool_def {
public:
    virtual ~abstract_tool_def() = default;
    // UTF-8 name, fixed at compile time.
    virtual std::string name() const = 0;
    virtual const std::wstring& description() const = 0;
    virtual std::size_t parameter_count() const = 0;
    // nullptr for an index at or past the count.
    virtual const abstract_parameter* parameter(std::size_t index) const = 0;
};

} // namespace quobit::ai::tools
