#pragma once

namespace quobit::text {

// What the user lets the AI agent do with one document's text.
enum class doc_access_mode {
    none = 0, // neither read nor change it
    read = 1, // read the text and the selection
    write = 2, // also insert, replace and delete text
};

} // namespace quobit::text
