/*
 * Owns the tools and looks them up one by one in the order they were added.
 */
#include "quobit/ai/tool_group.h"

namespace quobit::ai {

void tool_group::add_tool(std::unique_ptr<abstract_tool> tool)
{
    tools_.push_back(std::move(tool));
}

// The group keeps ownership; adding more tools leaves the pointer valid, since only the owning
// pointers move.
abstract_tool* tool_group::find_tool(const std::wstring& name) const
{
    for (const auto& tool : tools_)
        if (tool->name() == name)
            return tool.get();
    return nullptr;
}

std::vector<const tools::abstract_tool_def*> tool_group::get_tool_defs() const
{
    std::vector<const tools::abstract_tool_def*> defs;
    defs.reserve(tools_.size());
    for (const auto& tool : tools_)
        defs.push_back(tool->def());
    return defs;
}

} // namespace quobit::ai
