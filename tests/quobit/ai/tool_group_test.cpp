/*
 * Checks how a tool group looks up and lists its tools. Lookup needs the exact name and returns
 * the first tool added under it, while the list of definitions keeps duplicates, in the order they
 * were added.
 */
#include "quobit/ai/tool_group.h"

#include "quobit/ai/tools/tool.h"
#include "quobit/ai/tools/tool_def.h"
#include "support/manual_event_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quobit;

// The output also serves as the description, which is how the test tells apart two tools of the
// same name.
template <ai::tools::name_string Name>
std::unique_ptr<ai::abstract_tool> make(async::event_queue& queue, const wchar_t* output)
{
    return ai::tools::make_tool(
        queue, [output] { return std::wstring(output); }, ai::tools::tool_def<Name>(output));
}

TEST(tool_group, finds_the_first_exact_name)
{
    support::manual_event_queue queue;
    ai::tool_group group;
    EXPECT_TRUE(group.get_tool_defs().empty());
    EXPECT_EQ(group.find_tool(L"a"), nullptr);
    EXPECT_EQ(group.find_tool(L""), nullptr);

    group.add_tool(make<"get_text">(queue, L"first"));
    group.add_tool(make<"delete_text">(queue, L"other"));
    group.add_tool(make<"get_text">(queue, L"second"));

    ai::abstract_tool* found = group.find_tool(L"get_text");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->def()->description(), L"first");
    // Near misses: another case, a space after or before, a mere prefix and the empty name.
    for (const wchar_t* name : {L"Get_text", L"get_text ", L" get_text", L"get", L""}) {
        EXPECT_EQ(group.find_tool(name), nullptr) << std::string(name, name + wcslen(name));
    }

    const auto defs = group.get_tool_defs();
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_EQ(defs[0]->description(), L"first");
    EXPECT_EQ(defs[1]->name(), "delete_text");
    EXPECT_EQ(defs[2]->description(), L"second");
}

} // namespace
