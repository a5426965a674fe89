#pragma once

#include "quobit/text/line_end.h"
#include "tmvc/basic_line.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quobit::text {

// The lines of a UTF-8 text (a loaded file) as the text model splits them,
// ready to become a document's text (`text_document::set_text`).
//
// Decoding and splitting are one pass through a small buffer: no decoded copy
// of the whole text is ever held, every line is allocated once at its final
// size and the line list once, from a count of the line breaks. A byte-order
// mark at the very start is dropped, as decoding a file has always dropped it
// (the text does not show it). Nothing for bytes that are not well-formed
// UTF-8, a sequence cut short at the end included: decoding would have to put
// replacement characters there, and saving would write them over the file.
//
// Lines end at "\n", at "\r\n" and at a lone "\r" (classic Mac files), and at
// U+2029. Typed and pasted text drops a lone "\r" instead; a file's lines must
// not run together.
//
// When `first_break` is given it receives how the first line ended: `crlf`
// for "\r\n", `cr` for a lone "\r", `lf` for any other break and for a text
// of one line. A file whose line ends are mixed is thus written back with
// those of its first line.
std::optional<std::vector<tmvc::basic_line<char16_t>>> lines_from_utf8(std::string_view bytes,
                                                                       line_end* first_break = nullptr);

} // namespace quobit::text
