#pragma once

// UTF-8 <-> wide strings of UTF-16 code units (one unit per wchar_t).
//
// Two kinds of conversion: the exact ones fail on anything that is not text,
// for data that must arrive unchanged (JSON bodies, tool arguments); the lossy
// ones never fail and put U+FFFD in place of what is not text, for what is
// shown or logged (error messages, log lines, settings).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf {

// UTF-8 form of a wide string; nothing on an unpaired surrogate or a unit above
// U+10FFFF. A unit from U+10000 to U+10FFFF (a whole code point in a 32-bit
// wchar_t) is encoded as that code point. No byte-order mark is written.
std::optional<std::string> to_utf8(std::wstring_view text);
std::optional<std::string> to_utf8(std::u16string_view text);

// Wide string from UTF-8 bytes; nothing on a byte that cannot start a
// sequence, a missing continuation byte, an overlong form, an encoded surrogate
// or a code point above U+10FFFF. A well-formed sequence cut off by the end of
// the input is dropped. A byte-order mark is kept as U+FEFF.
std::optional<std::wstring> from_utf8(std::string_view bytes);

// What one call of `decode_utf8` did.
struct utf8_decode_result {
    // Bytes of whole characters decoded.
    std::size_t bytes_read = 0;
    // Units written.
    std::size_t units_written = 0;
    // Decoding stopped at `bytes_read`, where the bytes are not UTF-8.
    bool malformed = false;
};

// Decodes a big text piece by piece into a small buffer: decodes whole
// characters from the start of `bytes` into `out`, which has room for `room`
// units, and stops where the bytes end, where the next character does not fit
// (one above U+FFFF takes two units and is never split) or at malformed input,
// judged as `from_utf8` judges it. A sequence cut off by the end of `bytes` is
// left unread for a later call with more bytes, unless `at_end` says that no
// more come: then it is malformed. A byte-order mark is kept as U+FEFF. With
// room for two units or more every call makes progress until the bytes end.
utf8_decode_result decode_utf8(std::string_view bytes, char16_t* out, std::size_t room, bool at_end);

// UTF-8 form of a wide string; an unpaired surrogate becomes '?', never an
// encoded surrogate.
std::string to_utf8_lossy(std::wstring_view text);

// The same of a text of UTF-16 code units, appended to `out`.
void append_utf8_lossy(std::u16string_view text, std::string& out);

// Wide string from UTF-8 bytes; malformed input becomes replacement characters.
std::wstring from_utf8_lossy(std::string_view bytes);

} // namespace utf
