#pragma once

// Steps through a line of UTF-16 code units one character at a time: a
// surrogate pair is one character, so no edit or caret move can split it.

#include <cstddef>
#include <cstdint>

namespace tmvc {

inline bool is_high_surrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool is_low_surrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The column one character before `column` (which must be above 0).
template <class Line>
std::size_t previous_column(const Line& line, std::size_t column)
{
    --column;
    if (column > 0 && column < line.size() && is_low_surrogate(line[column]) && is_high_surrogate(line[column - 1]))
        --column;
    return column;
}

// The column one character after `column` (which must be below the line's length).
template <class Line>
std::size_t next_column(const Line& line, std::size_t column)
{
    ++column;
    if (column < line.size() && is_low_surrogate(line[column]) && is_high_surrogate(line[column - 1]))
        ++column;
    return column;
}

} // namespace tmvc
