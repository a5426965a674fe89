#include "quobit/text/tool_definitions.h"

#include "quobit/ai/tools/abstract_member.h"
#include "quobit/ai/tools/abstract_parameter.h"
#include "quobit/ai/tools/schema_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace text = quobit::text;
using quobit::ai::tools::abstract_tool_def;
using quobit::ai::tools::tool_def_to_json;

// The function tool objects that the model sees, exactly as written on the wire
// (indented here for reading; key order matters).
const char* const get_text_schema = R"json({
    "type": "function",
    "name": "get_text",
    "description": "Returns the complete text content of the document as a single string. Lines are separated by newline characters (\\n). Use this tool to read the full document before making targeted edits."
})json";

const char* const get_text_range_schema = R"json({
    "type": "function",
    "name": "get_text_range",
    "description": "Returns the text content within the specified range of the document. The start position is inclusive and the end position is exclusive. Use this tool to read a specific section of the document without loading the full content.",
    "parameters": {
        "type": "object",
        "properties": {
            "range": {
                "type": "object",
                "properties": {
                    "start": {
                        "type": "object",
                        "properties": {
                            "line": {
                                "type": "integer",
                                "description": "Zero-based line number in the document"
                            },
                            "column": {
                                "type": "integer",
                                "description": "Zero-based column (character) offset within the line"
                            }
                        },
                        "required": [
                            "line",
                            "column"
                        ],
                        "description": "Start position of the range (inclusive)"
                    },
                    "end": {
                        "type": "object",
                        "properties": {
                            "line": {
                                "type": "integer",
                                "description": "Zero-based line number in the document"
                            },
                            "column": {
                                "type": "integer",
                                "description": "Zero-based column (character) offset within the line"
                            }
                        },
                        "required": [
                            "line",
                            "column"
                        ],
                        "description": "End position of the range (exclusive)"
                    }
                },
                "required": [
                    "start",
                    "end"
                ],
                "description": "The range of text to retrieve, defined by start (inclusive) and end (exclusive) positions"
            }
        },
        "required": [
            "range"
        ]
    }
})json";

const char* const get_selected_text_schema = R"json({
    "type": "function",
    "name": "get_selected_text",
    "description": "Returns the text that is currently selected by the user in the editor. Returns an empty string if no text is selected. Use this tool when the user refers to 'the selected text' or 'the selection'."
})json";

const char* const insert_text_schema = R"json({
    "type": "function",
    "name": "insert_text",
    "description": "Inserts new text at the specified position in the document. All existing text at and after the insertion point is shifted forward. The position must be within the current document bounds. Use \\n in the text to insert line breaks.",
    "parameters": {
        "type": "object",
        "properties": {
            "position": {
                "type": "object",
                "properties": {
                    "line": {
                        "type": "integer",
                        "description": "Zero-based line number in the document"
                    },
                    "column": {
                        "type": "integer",
                        "description": "Zero-based column (character) offset within the line"
                    }
                },
                "required": [
                    "line",
                    "column"
                ],
                "description": "The position at which to insert the text"
            },
            "text": {
                "type": "string",
                "description": "The text to insert. Use \\n to insert line breaks."
            }
        },
        "required": [
            "position",
            "text"
        ]
    }
})json";

const char* const replace_text_schema = R"json({
    "type": "function",
    "name": "replace_text",
    "description": "Removes the characters in the specified range and inserts the given text at that position. Only the characters within [start, end) are affected — do NOT include surrounding context in the replacement text. The replacement text may be shorter, longer, or the same length as the removed range. Example: to fix 'teh' (3 chars) at 5:10 - 5:13, pass text='the' (3 chars). Example: to fix 'sped' (4 chars) at 2:18 - 2:22, pass text='speed' (5 chars). Use \\n in the replacement text to introduce line breaks.",
    "parameters": {
        "type": "object",
        "properties": {
            "range": {
                "type": "object",
                "properties": {
                    "start": {
                        "type": "object",
                        "properties": {
                            "line": {
                                "type": "integer",
                                "description": "Zero-based line number in the document"
                            },
                            "column": {
                                "type": "integer",
                                "description": "Zero-based column (character) offset within the line"
                            }
                        },
                        "required": [
                            "line",
                            "column"
                        ],
                        "description": "Start position of the range (inclusive)"
                    },
                    "end": {
                        "type": "object",
                        "properties": {
                            "line": {
                                "type": "integer",
                                "description": "Zero-based line number in the document"
                            },
                            "column": {
                                "type": "integer",
                                "description": "Zero-based column (character) offset within the line"
                            }
                        },
                        "required": [
                            "line",
                            "column"
                        ],
                        "description": "End position of the range (exclusive)"
                    }
                },
                "required": [
                    "start",
                    "end"
                ],
                "description": "The range of text to replace, defined by start (inclusive) and end (exclusive) positions"
            },
            "text": {
                "type": "string",
                "description": "The replacement text. Use \\n to introduce line breaks."
            }
        },
        "required": [
            "range",
            "text"
        ]
    }
})json";

const char* const delete_text_schema = R"json({
    "type": "function",
    "name": "delete_text",
    "description": "Deletes all text within the specified range from the document. The start position is inclusive and the end position is exclusive. Text after the deleted range is shifted back to fill the gap.",
    "parameters": {
        "type": "object",
        "properties": {
            "range": {
                "type": "object",
                "properties": {
                    "start": {
                        "type": "object",
                        "properties": {
                            "line": {
                                "type": "integer",
                                "description": "Zero-based line number in the document"
                            },
                            "column": {
                                "type": "integer",
                                "description": "Zero-based column (character) offset within the line"
                            }
                        },
                        "required": [
                            "line",
                            "column"
                        ],
                        "description": "Start position of the range (inclusive)"
                    },
                    "end": {
                        "type": "object",
                        "properties": {
                            "line": {
                                "type": "integer",
                                "description": "Zero-based line number in the document"
                            },
                            "column": {
                                "type": "integer",
                                "description": "Zero-based column (character) offset within the line"
                            }
                        },
                        "required": [
                            "line",
                            "column"
                        ],
                        "description": "End position of the range (exclusive)"
                    }
                },
                "required": [
                    "start",
                    "end"
                ],
                "description": "The range of text to delete, defined by start (inclusive) and end (exclusive) positions"
            }
        },
        "required": [
            "range"
        ]
    }
})json";

struct golden {
    const abstract_tool_def& def;
    const char* schema;
};

TEST(tool_definitions, schemas_are_pinned)
{
    const std::vector<golden> cases = {
        {std::get<0>(text::read_tool_defs), get_text_schema},
        {std::get<1>(text::read_tool_defs), get_text_range_schema},
        {std::get<2>(text::read_tool_defs), get_selected_text_schema},
        {std::get<0>(text::write_tool_defs), insert_text_schema},
        {std::get<1>(text::write_tool_defs), replace_text_schema},
        {std::get<2>(text::write_tool_defs), delete_text_schema},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def.name());
        EXPECT_EQ(tool_def_to_json(c.def).dump(4), c.schema);
    }
}

TEST(tool_definitions, structure_of_the_definitions)
{
    const auto& get_text = std::get<text::get_text_def>(text::read_tool_defs);
    const auto& insert_text = std::get<text::insert_text_def>(text::write_tool_defs);
    EXPECT_EQ(get_text.parameter_count(), 0u);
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
        std::get<0>(text::read_tool_defs).parameter_count(), std::get<1>(text::read_tool_defs).parameter_count(),
        std::get<2>(text::read_tool_defs).parameter_count(), std::get<0>(text::write_tool_defs).parameter_count(),
        std::get<1>(text::write_tool_defs).parameter_count(), std::get<2>(text::write_tool_defs).parameter_count()};
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 0, 2, 2, 1}));
}

TEST(tool_definitions, copies_stand_alone)
{
    // A tool holds its own copy; pointers into a copy point into the copy.
    const text::replace_text_def copy = std::get<text::replace_text_def>(text::write_tool_defs);
    const auto& original = std::get<text::replace_text_def>(text::write_tool_defs);
    EXPECT_NE(copy.parameter(0), original.parameter(0));
    EXPECT_EQ(tool_def_to_json(copy), tool_def_to_json(original));
}

TEST(tool_definitions, descriptions_hold_backslash_n_not_line_feeds)
{
    const auto& insert_text = std::get<text::insert_text_def>(text::write_tool_defs);
    const auto& replace_text = std::get<text::replace_text_def>(text::write_tool_defs);
    for (const std::wstring* d : {&insert_text.description(), &replace_text.description(),
                                  &insert_text.parameter(1)->description(),
                                  &std::get<text::get_text_def>(text::read_tool_defs).description()}) {
        EXPECT_NE(d->find(L"\\n"), std::wstring::npos);
        EXPECT_EQ(d->find(L'\n'), std::wstring::npos);
    }
    EXPECT_NE(replace_text.description().find(L"affected \u2014 do NOT"), std::wstring::npos);
}

} // namespace
