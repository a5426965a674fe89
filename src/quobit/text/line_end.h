#pragma once

namespace quobit::text {

// How the lines of a text file end on disk. The text model holds lines without
// their ends; a file keeps the kind it was read with, so that saving it does
// not rewrite every line end.
enum class line_end {
    lf, // "\n", the ends of every new document
    crlf, // "\r\n"
};

} // namespace quobit::text
