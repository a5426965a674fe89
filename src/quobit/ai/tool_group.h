#pragma once

#include "quobit/ai/abstract_tool.h"

#include <memory>
#include <string>
#include <vector>

namespace quobit::ai {

// The tools offered to the model with one message, in the order of adding.
// The agent keeps pointers to a group, so it is neither copied nor moved.
class tool_group {
public:
    tool_group() = default;
    tool_group(const tool_group&) = delete;
    tool_group& operator=(const tool_group&) = delete;

    void add_tool(std::unique_ptr<abstract_tool> tool);

    // The first tool whose name equals `name` exactly; null when none does.
    abstract_tool* find_tool(const std::wstring& name) const;

    // Each tool's definition, in the order of adding.
    std::vector<const tools::abstract_tool_def*> get_tool_defs() const;

private:
    std::vector<std::unique_ptr<abstract_tool>> tools_;
};

} // namespace quobit::ai
