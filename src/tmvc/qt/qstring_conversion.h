#pragma once

// The one conversion between QString and std::wstring.
//
// Wide strings hold UTF-16 code units on every platform, one unit per wchar_t,
// so that model columns, tool positions and QTextEdit positions agree. Never use
// QString::toStdWString / fromStdWString: with a 32-bit wchar_t they convert to
// UTF-32 and every position after a character outside the Basic Multilingual
// Plane would shift.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>

namespace tmvc::qt {

// Copies the UTF-16 code units of `text` one by one.
inline std::wstring to_wstring(QStringView text)
{
    std::wstring result;
    result.resize(static_cast<std::size_t>(text.size()));
    const char16_t* units = text.utf16();
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<wchar_t>(units[i]);
    return result;
}

// Copies the code units of `text` one by one. A unit above U+FFFF (a wchar_t
// that holds a whole code point, as a 32-bit wide literal would) is written as
// its surrogate pair so that no text is lost; anything beyond U+10FFFF becomes
// U+FFFD.
inline QString to_qstring(std::wstring_view text)
{
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        if (unit <= 0xFFFF) {
            result.append(QChar(static_cast<char16_t>(unit)));
        } else if (unit <= 0x10FFFF) {
            const std::uint32_t v = unit - 0x10000;
            result.append(QChar(static_cast<char16_t>(0xD800 + (v >> 10))));
            result.append(QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
        } else {
            result.append(QChar(QChar::ReplacementCharacter));
        }
    }
    return result;
}

// Wide string from UTF-16 text, unit by unit (for u"..." literals in code and tests).
inline std::wstring from_utf16(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace tmvc::qt
