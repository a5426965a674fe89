#pragma once

#include "quobit/text/line_ends.h"
#include "tmvc/basic_line.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quobit::text {

// The room the line list of a text of `lines` lines is given: for a quarter
// as many lines again, so that the first new lines do not move every line of
// a large text to a longer list. The room is only address space until it is
// used (a large block has memory of its own).
std::size_t line_list_capacity(std::size_t lines);

// The lines of a UTF-8 text (a loaded file) as the text model splits them,
// ready to become a document's text (`text_document::set_text`).
//
// Decoding and splitting are one pass through a small buffer: no decoded copy
// of the whole text is ever held, every line is allocated once at its final
// size and the line list once, from a count of the line breaks, with room
// for lines the user adds (`line_list_capacity`). A byte-order
// mark at the very start is dropped, as decoding a file has always dropped it
// (the text does not show it). Nothing for bytes that are not well-formed
// UTF-8, a sequence cut short at the end included: decoding would have to put
// replacement characters there, and saving would write them over the file.
//
// Lines end at "\n", at "\r\n" and at a lone "\r" (classic Mac files, or a
// stray one inside a line of another file), and at U+2029. Typed and pasted
// text drops a lone "\r" instead; a file's lines must not run together.
//
// When `ends` is given it receives the kind of every break, so that the file
// is written back with the line ends it has, each where it was.
std::optional<std::vector<tmvc::basic_line<char16_t>>> lines_from_utf8(std::string_view bytes,
                                                                       line_ends* ends = nullptr);

} // namespace quobit::text
