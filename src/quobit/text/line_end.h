#pragma once

namespace quobit::text {

// How a line of a text file ends on disk. The text model holds lines without
// their ends; a file keeps the end of every line it was read with
// (`line_ends`), so that saving it rewrites none of them.
enum class line_end {
    lf, // "\n", the ends of every new document
    crlf, // "\r\n"
    cr, // "\r", the ends of classic Mac files, and a stray one inside a line
    paragraph, // U+2029, the paragraph separator of word processors
};

} // namespace quobit::text
