/*
 * Checks the text tools' definitions against pinned JSON schemas and against what their accessors
 * return. The definitions come from two tuples, one for reading and one for writing, and are
 * picked by index where order matters and by type elsewhere. Serialising goes through the common
 * base type, so a definition is tested in the form a caller holding just that base would see. The
 * tests only read the tuples and can run in any order.
 */
#include "quobit/text/tool_definitions.h"

#include "quobit/ai/tools/abstract_member.h"
#include "quobit/ai/tools/abstract_parameter.h"
#include "quobit/ai/tools/schema_writer.h"
#include "support/document_tool_schemas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace text = quobit::text;
using quobit::ai::tools::abstract_tool_def;
using quobit::ai::tools::tool_def_to_json;

// Refers to a definition inside its tuple instead of copying it, since a copy into the abstract
// base could not keep the derived tool.
struct golden {
    const abstract_tool_def& def;
    const char* schema;
};

TEST(tool_definitions, schemas_are_pinned)
{
    const std::vector<golden> cases = {
        {std::get<0>(text::read_tool_defs), support::get_text_schema},
        {std::get<1>(text::read_tool_defs), support::get_text_range_schema},
        {std::get<2>(text::read_tool_defs), support::get_selected_text_schema},
        {std::get<0>(text::write_tool_defs), support::insert_text_schema},
        {std::get<1>(text::write_tool_defs), support::replace_text_schema},
        {std::get<2>(text::write_tool_defs), support::delete_text_schema},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def.name());
        // Compares serialised text, not parsed JSON, so a change in key order or in the four-space
        // indent fails as well.
        EXPECT_EQ(tool_def_to_json(c.def).dump(4), c.schema);
    }
}

TEST(tool_definitions, structure_of_the_definitions)
{
    const auto& get_text = std::get<text::get_text_def>(text::read_tool_defs);
    const auto& insert_text = std::get<text::insert_text_def>(text::write_tool_defs);
    EXPECT_EQ(get_text.parameter_count(), 0u);
    // An index equal to the count yields null, so callers can walk the parameters until they meet
    // null; members follow the same rule below.
    EXPECT_EQ(get_text.parameter(0), nullptr);
    EXPECT_EQ(insert_text.parameter_count(), 2u);
    EXPECT_EQ(insert_text.parameter(0)->name(), L"position");
    EXPECT_EQ(insert_text.parameter(1)->name(), L"text");
    EXPECT_EQ(insert_text.parameter(2), nullptr);

    const auto position = text::make_position_type();
    EXPECT_EQ(position.member_count(), 2u);
    EXPECT_EQ(position.member(1)->name(), "column");
    EXPECT_EQ(position.member(2), nullptr);
    const auto range = text::make_range_type();
    EXPECT_EQ(range.member(0)->name(), "start");
    EXPECT_EQ(range.member(1)->name(), "end");

    const std::vector<std::size_t> counts = {
        std::get<0>(text::read_tool_defs).parameter_count(),  std::get<1>(text::read_tool_defs).parameter_count(),
        std::get<2>(text::read_tool_defs).parameter_count(),  std::get<0>(text::write_tool_defs).parameter_count(),
        std::get<1>(text::write_tool_defs).parameter_count(), std::get<2>(text::write_tool_defs).parameter_count()};
    // Read tools come first, then write tools: inserting takes a position and a text (2), deleting
    // takes a range alone (1).
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 0, 2, 2, 1}));
}

TEST(tool_definitions, copies_stand_alone)
{
    // A tool holds its own copy; pointers into a copy point into the copy.
    const text::replace_text_def copy = std::get<text::replace_text_def>(text::write_tool_defs);
    const auto& original = std::get<text::replace_text_def>(text::write_tool_defs);
    // Compares addresses: a copy that still pointed at the original's parameters would give equal
    // pointers here, yet pass the JSON comparison.
    EXPECT_NE(copy.parameter(0), original.parameter(0));
    EXPECT_EQ(tool_def_to_json(copy), tool_def_to_json(original));
}

TEST(tool_definitions, descriptions_hold_backslash_n_not_line_feeds)
{
    const auto& insert_text = std::get<text::insert_text_def>(text::write_tool_defs);
    const auto& replace_text = std::get<text::replace_text_def>(text::write_tool_defs);
    for (const std::wstring* d :
         {&insert_text.description(), &replace_text.description(), &insert_text.parameter(1)->description(),
          &std::get<text::get_text_def>(text::read_tool_defs).description()}) {
        // The first search is for two characters, a backslash and an n; the second is for the
        // single line feed character.
        EXPECT_NE(d->find(L"\\n"), std::wstring::npos);
        EXPECT_EQ(d->find(L'\n'), std::wstring::npos);
    }
    EXPECT_NE(replace_text.description().find(L"affected \u2014 do NOT"), std::wstring::npos);
}

} // namespace
