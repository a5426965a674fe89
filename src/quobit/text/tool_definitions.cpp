/*
 * Builds the two tuples that describe the document tools: name, purpose and parameters. Each
 * coordinate parameter gets its schema from the two `make_` functions, the range being made of two
 * positions, so reading and writing tools explain places in the same words. The tuples are
 * namespace-scope objects, so initialisers of such objects in other source files must not count on
 * them being built already.
 */
#include "quobit/text/tool_definitions.h"

namespace quobit::text {

using ai::tools::member;
using ai::tools::parameter;

position_type make_position_type()
{
    return position_type(member<"line", ai::tools::integer>(L"Zero-based line number in the document"),
                         member<"column", ai::tools::integer>(L"Zero-based column (character) offset within the line"));
}

range_type make_range_type()
{
    // The end is exclusive, so a range from 0:4 to 0:7 covers columns 4, 5 and 6, and equal start
    // and end cover nothing.
    return range_type(member<"start", position_type>(L"Start position of the range (inclusive)", make_position_type()),
                      member<"end", position_type>(L"End position of the range (exclusive)", make_position_type()));
}

// "\\n" below is the two characters backslash and n, written for the model.

const std::tuple<get_text_def, get_text_range_def, get_selected_text_def> read_tool_defs{
    get_text_def(L"Returns the complete text content of the document as a single string. Lines are separated by "
                 L"newline characters (\\n). Use this tool to read the full document before making targeted edits."),
    get_text_range_def(L"Returns the text content within the specified range of the document. The start position is "
                       L"inclusive and the end position is exclusive. Use this tool to read a specific section of the "
                       L"document without loading the full content.",
                       parameter<range_type>(L"range",
                                             L"The range of text to retrieve, defined by start (inclusive) and end "
                                             L"(exclusive) positions",
                                             make_range_type())),
    get_selected_text_def(L"Returns the text that is currently selected by the user in the editor. Returns an empty "
                          L"string if no text is selected. Use this tool when the user refers to 'the selected text' "
                          L"or 'the selection'."),
};

// The order of the tools, and of the parameters within each, must match the tuple type and the
// `_def` aliases: the place comes first, then the text. The examples given to the model follow the
// zero-based, end-exclusive rule: 2:18 - 2:22 is 22 - 18 = 4 characters on the third line, and
// putting 5 in their place moves the rest of that line one column on. Keep these numbers in step
// if the coordinate rules ever change.
const std::tuple<insert_text_def, replace_text_def, delete_text_def> write_tool_defs{
    insert_text_def(
        L"Inserts new text at the specified position in the document. All existing text at and after the "
        L"insertion point is shifted forward. The position must be within the current document bounds. "
        L"Use \\n in the text to insert line breaks.",
        parameter<position_type>(L"position", L"The position at which to insert the text", make_position_type()),
        parameter<ai::tools::string>(L"text", L"The text to insert. Use \\n to insert line breaks.")),
    replace_text_def(L"Removes the characters in the specified range and inserts the given text at that position. "
                     L"Only the characters within [start, end) are affected \u2014 do NOT include surrounding context "
                     L"in the replacement text. The replacement text may be shorter, longer, or the same length as "
                     L"the removed range. Example: to fix 'teh' (3 chars) at 5:10 - 5:13, pass text='the' (3 chars). "
                     L"Example: to fix 'sped' (4 chars) at 2:18 - 2:22, pass text='speed' (5 chars). Use \\n in the "
                     L"replacement text to introduce line breaks.",
                     parameter<range_type>(L"range",
                                           L"The range of text to replace, defined by start (inclusive) and end "
                                           L"(exclusive) positions",
                                           make_range_type()),
                     parameter<ai::tools::string>(L"text", L"The replacement text. Use \\n to introduce line breaks.")),
    delete_text_def(L"Deletes all text within the specified range from the document. The start position is inclusive "
                    L"and the end position is exclusive. Text after the deleted range is shifted back to fill the gap.",
                    parameter<range_type>(L"range",
                                          L"The range of text to delete, defined by start (inclusive) and end "
                                          L"(exclusive) positions",
                                          make_range_type())),
};

} // namespace quobit::text
