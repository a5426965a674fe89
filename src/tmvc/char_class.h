#pragma once

// Character classes for word moves and word selection: word characters
// (letters and digits), white space, and everything else. Classified with
// QChar's Unicode tables, so the result does not depend on the C library's
// locale. A surrogate code unit counts as "other".

#include <QChar>

#include <cstdint>

namespace tmvc {

enum class char_class { word, space, other };

template <class Char>
char_class classify_char(Char c)
{
    const auto unit = static_cast<std::uint32_t>(c);
    if (unit > 0xFFFF)
        return char_class::other;
    const QChar q(static_cast<char16_t>(unit));
    if (q.isLetterOrNumber())
        return char_class::word;
    if (q.isSpace())
        return char_class::space;
    return char_class::other;
}

} // namespace tmvc
