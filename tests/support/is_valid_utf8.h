#pragma once

#include <string_view>

namespace support {

// Whether `bytes` is well-formed UTF-8: no stray continuation byte, no
// sequence cut short (also at the end), no overlong form, no encoded surrogate
// and nothing above U+10FFFF. A byte-order mark is an ordinary character.
// Written apart from the loader's one-pass decoding, so that the tests can
// hold the loader's refusals against it.
bool is_valid_utf8(std::string_view bytes);

} // namespace support
