#pragma once

// UTF-8 conversions of the AI code: tool arguments, tool schemas and the JSON
// bodies of the AI service.
//
// The exact conversions of the text-conversion module, failing with the
// messages that the AI code reports. Characters outside the Basic Multilingual
// Plane travel as surrogate pairs and are converted like any other character.

#include <string>

namespace quobit::ai {

// UTF-8 form of a wide string. Throws std::range_error "wstring_convert::to_bytes"
// on an unpaired surrogate or a unit above U+10FFFF; no partial result. A unit
// from U+10000 to U+10FFFF (a whole code point in a 32-bit wchar_t) is encoded as
// that code point. No byte-order mark is written.
std::string to_utf8(const std::wstring& text);

// Wide string (UTF-16 units) from UTF-8 bytes. Throws std::range_error
// "wstring_convert::from_bytes" on a byte that cannot start a sequence, a
// missing continuation byte, an overlong form, an encoded surrogate or a code
// point above U+10FFFF. A well-formed sequence cut off by the end of the input
// is dropped. A byte-order mark is kept as U+FEFF.
std::wstring from_utf8(const std::string& bytes);

} // namespace quobit::ai
