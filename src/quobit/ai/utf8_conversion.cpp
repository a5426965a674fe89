#include "quobit/ai/utf8_conversion.h"

#include "tmvc/utf16.h"

#include <cstdint>
#include <stdexcept>

namespace quobit::ai {

namespace {

using tmvc::is_high_surrogate;
using tmvc::is_low_surrogate;

[[noreturn]] void fail_to_bytes()
{
    throw std::range_error("wstring_convert::to_bytes");
}

[[noreturn]] void fail_from_bytes()
{
    throw std::range_error("wstring_convert::from_bytes");
}

void append_code_point(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void append_utf16(std::wstring& out, std::uint32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<wchar_t>(cp));
    } else {
        const std::uint32_t v = cp - 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    }
}

} // namespace

std::string to_utf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        if (is_high_surrogate(unit)) {
            if (i + 1 >= text.size())
                fail_to_bytes();
            const auto next = static_cast<std::uint32_t>(text[i + 1]);
            if (!is_low_surrogate(next))
                fail_to_bytes();
            append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else if (is_low_surrogate(unit) || unit > 0x10FFFF) {
            fail_to_bytes();
        } else {
            append_code_point(out, unit);
        }
    }
    return out;
}

std::wstring from_utf8(const std::string& bytes)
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

        std::size_t length = 0;
        std::uint32_t cp = 0;
        // Bounds of the second byte; they exclude overlong forms, encoded
        // surrogates and code points above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            fail_from_bytes(); // a continuation byte, C0, C1 or F5 to FF
        }

        std::size_t k = 1;
        for (; k < length && i + k < size; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (byte < min || byte > max)
                fail_from_bytes();
            cp = (cp << 6) | (byte & 0x3F);
        }
        if (k < length)
            break; // a valid sequence cut off by the end of the input is dropped
        append_utf16(out, cp);
        i += length;
    }
    return out;
}

} // namespace quobit::ai
