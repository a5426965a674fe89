#include "utf/utf8.h"

#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace utf {

namespace {

// What a string of UTF-16 code units turns into, unit by unit: a code point, or a unit that is
// not text (an unpaired surrogate, or a value above U+10FFFF).
struct next_character {
    std::uint32_t code_point;
    std::size_t units; // 1, or 2 for a surrogate pair
    bool valid;
};

template <class Char>
next_character read_character(std::basic_string_view<Char> text, std::size_t i)
{
    const auto unit = static_cast<std::uint32_t>(text[i]);
    if (is_high_surrogate(unit)) {
        if (i + 1 < text.size() && is_low_surrogate(static_cast<std::uint32_t>(text[i + 1])))
            return {combine_surrogates(unit, static_cast<std::uint32_t>(text[i + 1])), 2, true};
        return {unit, 1, false};
    }
    return {unit, 1, !is_low_surrogate(unit) && unit <= max_code_point};
}

inline std::size_t utf8_length(std::uint32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

inline char* write_utf8(char* out, std::uint32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Appends the UTF-8 form of `text` to `out` in two passes, the first
// measuring it so that `out` grows once, to its size: a tool's output can be
// the whole document. Units that are not text become what `replace` gives for
// them (U+FFFD or '?'), or leave `out` as it was and give false when `replace`
// is null.
template <class Char>
bool append_utf8(std::basic_string_view<Char> text, std::uint32_t (*replace)(std::uint32_t unit), std::string& out)
{
    const std::size_t n = text.size();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < n;) {
        if (static_cast<std::uint32_t>(text[i]) < 0x80) {
            ++bytes;
            ++i;
            continue;
        }
        const next_character c = read_character(text, i);
        if (!c.valid && !replace)
            return false;
        bytes += utf8_length(c.valid ? c.code_point : replace(c.code_point));
        i += c.units;
    }
    const std::size_t start = out.size();
    out.resize(start + bytes);
    char* o = out.data() + start;
    for (std::size_t i = 0; i < n;) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        if (unit < 0x80) {
            *o++ = static_cast<char>(unit);
            ++i;
            continue;
        }
        const next_character c = read_character(text, i);
        o = write_utf8(o, c.valid ? c.code_point : replace(c.code_point));
        i += c.units;
    }
    return true;
}

template <class Char>
std::optional<std::string> encode_utf8(std::basic_string_view<Char> text, std::uint32_t (*replace)(std::uint32_t unit))
{
    std::string out;
    if (!append_utf8(text, replace, out))
        return std::nullopt;
    return out;
}

// As the toolkit encodes it: an unpaired surrogate becomes '?', a value
// beyond U+10FFFF the replacement character.
std::uint32_t lossy_replacement(std::uint32_t unit)
{
    return is_surrogate(unit) ? std::uint32_t('?') : replacement_character;
}

// The well-formed UTF-8 sequences by their lead byte: the length of the
// sequence and the bounds of its second byte, narrower after E0, ED, F0 and F4
// so that they exclude overlong forms, encoded surrogates and code points above
// U+10FFFF. Any other byte (a continuation byte, C0, C1 or F5 to FF) starts
// nothing.
struct sequence_start {
    unsigned char first_lead;
    unsigned char last_lead;
    std::size_t length;
    unsigned char low;
    unsigned char high;
};

constexpr sequence_start sequence_starts[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const sequence_start* start_of(unsigned char lead)
{
    for (const auto& s : sequence_starts) {
        if (lead >= s.first_lead && lead <= s.last_lead)
            return &s;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> to_utf8(std::wstring_view text)
{
    return encode_utf8(text, nullptr);
}

std::optional<std::string> to_utf8(std::u16string_view text)
{
    return encode_utf8(text, nullptr);
}

std::optional<std::wstring> from_utf8(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }

        const sequence_start* s = start_of(lead);
        if (!s)
            return std::nullopt;
        std::uint32_t cp = lead & (0x7F >> s->length); // the bits the lead byte carries
        std::size_t k = 1;
        for (; k < s->length && i + k < size; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[i + k]);
            if (byte < (k == 1 ? s->low : 0x80) || byte > (k == 1 ? s->high : 0xBF))
                return std::nullopt;
            cp = (cp << 6) | (byte & 0x3F);
        }
        if (k < s->length)
            break; // a valid sequence cut off by the end of the input is dropped
        append_utf16(out, cp);
        i += s->length;
    }
    return out;
}

utf8_decode_result decode_utf8(std::string_view bytes, char16_t* out, std::size_t room, bool at_end)
{
    const auto* const first = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const last = first + bytes.size();
    const auto* in = first;
    char16_t* o = out;
    char16_t* const o_end = out + room;
    const auto result = [&](bool malformed) {
        return utf8_decode_result{static_cast<std::size_t>(in - first), static_cast<std::size_t>(o - out), malformed};
    };
    while (in != last && o != o_end) {
        if (*in < 0x80) {
            // Most text is ASCII: copy a run without looking up sequences.
            const auto* const stop = in + std::min<std::ptrdiff_t>(last - in, o_end - o);
            while (in != stop && *in < 0x80)
                *o++ = static_cast<char16_t>(*in++);
            continue;
        }
        const sequence_start* s = start_of(*in);
        if (!s)
            return result(true);
        const std::size_t available = std::min<std::size_t>(s->length, static_cast<std::size_t>(last - in));
        std::uint32_t cp = *in & (0x7F >> s->length); // the bits the lead byte carries
        for (std::size_t k = 1; k < available; ++k) {
            const unsigned char byte = in[k];
            if (byte < (k == 1 ? s->low : 0x80) || byte > (k == 1 ? s->high : 0xBF))
                return result(true);
            cp = (cp << 6) | (byte & 0x3F);
        }
        if (available < s->length)
            return result(at_end); // cut off: the rest comes with the next bytes
        if (cp >= 0x10000) {
            if (o_end - o < 2)
                break;
            const std::uint32_t v = cp - 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (v >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        in += s->length;
    }
    return result(false);
}

std::string to_utf8_lossy(std::wstring_view text)
{
    return *encode_utf8(text, lossy_replacement);
}

void append_utf8_lossy(std::u16string_view text, std::string& out)
{
    append_utf8(text, lossy_replacement, out);
}

std::wstring from_utf8_lossy(std::string_view bytes)
{
    return to_wstring(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace utf
