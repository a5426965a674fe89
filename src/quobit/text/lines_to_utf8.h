#pragma once

#include "tmvc/basic_line.h"

#include <span>
#include <string>

namespace quobit::text {

// The UTF-8 form of a document's lines joined by "\n" (a file written back:
// `line_ends` then puts each break's own kind in), as `utf::to_utf8_lossy`
// encodes text: an unpaired surrogate becomes '?'.
//
// A text of many megabytes is encoded by threads, a run of whole lines each:
// encoded by one thread into one new block, it would hold the window for the
// better part of a second at every save.
std::string lines_to_utf8(std::span<const tmvc::basic_line<char16_t>> lines);

} // namespace quobit::text
