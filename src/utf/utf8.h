#pragma once

// UTF-8 <-> wide strings of UTF-16 code units (one unit per wchar_t).
//
// Two kinds of conversion: the exact ones fail on anything that is not text,
// for data that must arrive unchanged (JSON bodies, tool arguments); the lossy
// ones never fail and put U+FFFD in place of what is not text, for what is
// shown or logged (error messages, log lines, settings).

#include <optional>
#include <string>
#include <string_view>

namespace utf {

// UTF-8 form of a wide string; nothing on an unpaired surrogate or a unit above
// U+10FFFF. A unit from U+10000 to U+10FFFF (a whole code point in a 32-bit
// wchar_t) is encoded as that code point. No byte-order mark is written.
std::optional<std::string> to_utf8(std::wstring_view text);

// Wide string from UTF-8 bytes; nothing on a byte that cannot start a
// sequence, a missing continuation byte, an overlong form, an encoded surrogate
// or a code point above U+10FFFF. A well-formed sequence cut off by the end of
// the input is dropped. A byte-order mark is kept as U+FEFF.
std::optional<std::wstring> from_utf8(std::string_view bytes);

// UTF-8 form of a wide string; an unpaired surrogate becomes '?', never an
// encoded surrogate.
std::string to_utf8_lossy(std::wstring_view text);

// Wide string from UTF-8 bytes; malformed input becomes replacement characters.
std::wstring from_utf8_lossy(std::string_view bytes);

} // namespace utf
