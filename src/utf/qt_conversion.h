#pragma once

// The one conversion between QString and std::wstring (or std::u16string).
//
// Both hold UTF-16 code units, and the conversion copies them one by one.
// Never use QString::toStdWString / fromStdWString: with a 32-bit wchar_t they
// convert to UTF-32 and every position after a character outside the Basic
// Multilingual Plane would shift.

#include <QString>
#include <QStringView>

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace utf {

// Copies the UTF-16 code units of `text` one by one.
std::wstring to_wstring(QStringView text);

// Copies the code units of `text` one by one. A unit above U+FFFF (a wchar_t
// that holds a whole code point, as a 32-bit wide literal would) is written as
// its surrogate pair so that no text is lost; anything beyond U+10FFFF becomes
// U+FFFD.
QString to_qstring(std::wstring_view text);

// Copies the UTF-16 code units of `text`.
std::u16string to_u16string(QStringView text);
QString to_qstring(std::u16string_view text);

// The code units of `text` in a string of `Char` units: std::wstring or
// std::u16string, whichever a caller's text model holds.
template <class Char>
std::basic_string<Char> to_units(QStringView text)
{
    if constexpr (std::is_same_v<Char, char16_t>)
        return to_u16string(text);
    else
        return to_wstring(text);
}

// A file path from the toolkit's text, through UTF-8: never through a wide
// string, whose units the platform's path would read as its own.
std::filesystem::path to_path(QStringView text);

// The path's native string as the toolkit's text, through UTF-8.
QString path_to_qstring(const std::filesystem::path& path);

} // namespace utf
