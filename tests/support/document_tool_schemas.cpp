/*
 * Holds the reference JSON of the tools as string constants: two without parameters, three built
 * around a start and end range, and one around a single position. The include is needed although
 * nothing is called here: a const at namespace scope is private to its source file unless an
 * earlier extern declaration gives it external linkage. The pointers are constant-initialized from
 * literals, so other files may read them even while their own globals are being set up. Shared
 * blocks are written out in full, so a change to a common phrase must be made in each copy.
 */
#include "support/document_tool_schemas.h"

namespace support {

// The literal opens with the brace right after the delimiter and closes right after the last
// brace, so it has no line break at either end; an added one would count in an exact comparison.
// The compiler unescapes nothing in a raw string: both backslashes before the n stay in the JSON,
// and a JSON parser turns them into one backslash followed by the letter n, not into a line break.
// A tool without arguments has no parameters member at all, rather than an empty one.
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

// As with get_text, there is no parameters member, because the selection comes from the editor and
// not from the model. The description promises an empty string when nothing is selected, so an
// empty answer is a normal result and not an error.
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

// The range block is that of get_text_range with the verb changed to replace, and the text
// property follows it at the same level. The examples in the description agree with an exclusive
// end: 5:10 to 5:13 is 13 - 10 = 3 characters, and 2:18 to 2:22 is 4. The description also holds a
// dash outside ASCII, so the bytes of this constant depend on the encoding the file is saved and
// compiled in, and turning the dash into a hyphen would change the reference.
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

} // namespace support
