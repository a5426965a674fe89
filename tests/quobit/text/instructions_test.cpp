/*
 * Pins three instruction texts word for word, so that any change to their wording has to be
 * repeated here on purpose. Each table row holds a text, its expected lines and its length; the
 * lines are joined and compared with the text as a whole.
 */
#include "quobit/text/instructions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a line break between lines but none after the last. An empty string in the list thus
// becomes a blank line, as in the write instructions.
std::wstring join_lines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? L"" : L"\n") + lines[i];
    return text;
}

struct golden {
    const char* name;
    // A reference to the text under test, not a copy, so it has to name an object that outlives
    // the table.
    const std::wstring& text;
    std::vector<std::wstring> lines;
    // Counts wchar_t units, line breaks included, so an em dash counts as one. For the action
    // instructions the lines have 39 + 80 + 54 + 63 = 236 characters, and three line breaks make
    // 239.
    std::size_t length;
};

TEST(instructions, texts_are_pinned_line_by_line)
{
    const std::vector<golden> cases = {
        {"read_instructions",
         quobit::text::read_instructions,
         {
             L"You are a document assistant. You can read the document to answer questions and provide analysis, but "
             L"you cannot modify it in this mode.",
             L"Available tools:",
             L"- get_text: read the full document content",
             L"- get_text_range: read a specific range of the document",
             L"- get_selected_text: read the text the user currently has selected in the editor",
         },
         333},
        {"write_instructions",
         quobit::text::write_instructions,
         {
             L"You are a document editing assistant. You have tools to read and modify a text document. Use the "
             L"get_selected_text tool to access the text the user currently has selected in the editor \u2014 prefer "
             L"it over asking the user to repeat selection content.",
             L"When the user asks to rewrite, improve, fix, or otherwise change any content, always apply the change "
             L"directly using the tools \u2014 do not output the replacement text in your response. If the user wants "
             L"a suggestion without modifying the document, they will say so explicitly (e.g. \"suggest\", \"show me "
             L"how\", \"what would you change\").",
             L"When making changes:",
             L"- Read the document or relevant range first before making any edits",
             L"- Use insert_text to add new content, delete_text to remove content, replace_text to change existing "
             L"content",
             L"- When using replace_text, pass only the exact text being changed \u2014 do not include surrounding "
             L"context in the replacement",
             L"",
             L"If insert_text, replace_text, or delete_text returns an error:",
             L"- Do not output the replacement text in your response",
             L"- Report the error to the user",
             L"If the error is \"cannot modify document, user is currently editing\":",
             L"- Ask the user to re-send their request after they finish editing",
             L"- Document editing tools are fully available again at the start of each new user message",
         },
         1270},
        {"action_instructions",
         quobit::text::action_instructions,
         {
             L"You are an in-editor writing assistant.",
             L"- Output ONLY the final revised text in English, no explanations or code fences.",
             L"- Preserve structure/formatting unless told otherwise.",
             L"- Do exactly what is asked; no extra changes or hallucinations.",
         },
         239},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, join_lines(c.lines));
        // The length is written out separately, so an edit made alike to a text and its expected
        // lines still fails here until the number is updated, unless it keeps the length.
        EXPECT_EQ(c.text.size(), c.length);
        // A final line break would also break the comparison above; this check states the rule by
        // itself, and it holds even if the expected lines are changed to end with an empty one.
        EXPECT_NE(c.text.back(), L'\n');
    }
}

} // namespace
