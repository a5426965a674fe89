#pragma once

// The definitions of the six document tools that the text agent offers.

#include "quobit/ai/tools/integer.h"
#include "quobit/ai/tools/member.h"
#include "quobit/ai/tools/object.h"
#include "quobit/ai/tools/parameter.h"
#include "quobit/ai/tools/string.h"
#include "quobit/ai/tools/tool_def.h"

#include <tuple>

namespace quobit::text {

// A place in the document: "line", then "column".
using position_type =
    ai::tools::object<ai::tools::member<"line", ai::tools::integer>, ai::tools::member<"column", ai::tools::integer>>;

// A stretch of the document: "start", then "end".
using range_type =
    ai::tools::object<ai::tools::member<"start", position_type>, ai::tools::member<"end", position_type>>;

using get_text_def = ai::tools::tool_def<"get_text">;
using get_text_range_def = ai::tools::tool_def<"get_text_range", ai::tools::parameter<range_type>>;
using get_selected_text_def = ai::tools::tool_def<"get_selected_text">;
using insert_text_def =
    ai::tools::tool_def<"insert_text", ai::tools::parameter<position_type>, ai::tools::parameter<ai::tools::string>>;
using replace_text_def =
    ai::tools::tool_def<"replace_text", ai::tools::parameter<range_type>, ai::tools::parameter<ai::tools::string>>;
using delete_text_def = ai::tools::tool_def<"delete_text", ai::tools::parameter<range_type>>;

// Fresh values of the two coordinate types, with their member descriptions.
position_type make_position_type();
range_type make_range_type();

// The document-reading tools: get_text, get_text_range, get_selected_text.
extern const std::tuple<get_text_def, get_text_range_def, get_selected_text_def> read_tool_defs;

// The document-writing tools: insert_text, replace_text, delete_text.
extern const std::tuple<insert_text_def, replace_text_def, delete_text_def> write_tool_defs;

} // namespace quobit::text
