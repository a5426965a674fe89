#pragma once

// A place in a text model: a zero-based line and a column counted in UTF-16
// code units (one char16_t or wchar_t each, whichever the model holds). The
// column equal to a line's length is the place of that line's break; on the
// last line it is the end of the text.

#include <compare>
#include <cstddef>
#include <ostream>

namespace tmvc {

struct position {
    std::size_t line = 0;
    std::size_t column = 0;

    // Ordered by line, then column.
    friend constexpr auto operator<=>(const position&, const position&) = default;
    friend constexpr bool operator==(const position&, const position&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const position& p)
{
    return out << '(' << p.line << ", " << p.column << ')';
}

} // namespace tmvc
