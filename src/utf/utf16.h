#pragma once

// The rules of UTF-16 code units.
//
// Wide strings hold UTF-16 code units on every platform, one unit per wchar_t,
// so that model columns, tool positions and QTextEdit positions agree; the
// documents' text model holds the same units as char16_t, half the memory
// where wchar_t is 32 bits. A character outside the Basic Multilingual Plane
// is a surrogate pair: two units that no edit, caret move or cut may separate.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace utf {

inline constexpr std::uint32_t replacement_character = 0xFFFD;
// The highest code point.
inline constexpr std::uint32_t max_code_point = 0x10FFFF;

constexpr bool is_high_surrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

constexpr bool is_surrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The code point of a surrogate pair.
constexpr std::uint32_t combine_surrogates(std::uint32_t high, std::uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends the UTF-16 form of a code point (at most U+10FFFF): a surrogate pair
// above U+FFFF, else one unit (a surrogate unit is copied unchanged). `Units`
// is any container of 16-bit or wider units (std::wstring, QString).
template <class Units>
void append_utf16(Units& out, std::uint32_t code_point)
{
    using unit_type = typename Units::value_type;
    if (code_point < 0x10000) {
        out.push_back(unit_type(static_cast<char16_t>(code_point)));
    } else {
        const std::uint32_t v = code_point - 0x10000;
        out.push_back(unit_type(static_cast<char16_t>(0xD800 + (v >> 10))));
        out.push_back(unit_type(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
    }
}

// Whether `column` falls between the two halves of a surrogate pair.
template <class Line>
bool splits_pair(const Line& line, std::size_t column)
{
    return column > 0 && column < line.size() && is_low_surrogate(line[column]) && is_high_surrogate(line[column - 1]);
}

// The column one character before `column` (which must be above 0).
template <class Line>
std::size_t previous_column(const Line& line, std::size_t column)
{
    --column;
    if (splits_pair(line, column))
        --column;
    return column;
}

// The column one character after `column` (which must be below the line's length).
template <class Line>
std::size_t next_column(const Line& line, std::size_t column)
{
    ++column;
    if (splits_pair(line, column))
        ++column;
    return column;
}

// How many units of `text` to keep when cutting it to at most `length` units:
// `length`, or one less when that would keep the first half of a pair.
template <class Text>
std::size_t pair_safe_length(const Text& text, std::size_t length)
{
    if (length >= text.size())
        return text.size();
    if (length > 0 && is_high_surrogate(text[length - 1]))
        --length;
    return length;
}

// Wide string from UTF-16 text, unit by unit (for u"..." literals in code and tests).
inline std::wstring from_utf16(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// UTF-16 text from a wide string, unit by unit. A unit above U+FFFF (a wchar_t
// that holds a whole code point, as a 32-bit wide literal would) becomes its
// surrogate pair so that no text is lost; anything beyond U+10FFFF becomes
// U+FFFD.
inline std::u16string to_utf16(std::wstring_view text)
{
    std::u16string result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        append_utf16(result, unit <= max_code_point ? unit : replacement_character);
    }
    return result;
}

// The code units of `text` in a string of `To` units: std::wstring or
// std::u16string, whichever a caller's text model holds.
template <class To, class From>
std::basic_string<To> units_as(std::basic_string_view<From> text)
{
    if constexpr (std::is_same_v<To, From>)
        return std::basic_string<To>(text);
    else if constexpr (std::is_same_v<To, char16_t>)
        return to_utf16(text);
    else
        return from_utf16(text);
}

template <class To, class From>
std::basic_string<To> units_as(const std::basic_string<From>& text)
{
    return units_as<To>(std::basic_string_view<From>(text));
}

} // namespace utf
