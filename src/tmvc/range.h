#pragma once

// Two positions of a text model, `start` then `end`. A range is normalised
// when start <= end and empty when the two are equal. Columns count UTF-16
// code units, not characters.

#include "tmvc/position.h"

#include <algorithm>
#include <ostream>

namespace tmvc {

struct range {
    position start;
    position end;

    constexpr bool empty() const { return start == end; }
    constexpr bool is_normalised() const { return start <= end; }

    // The same two positions, the smaller first.
    constexpr range normalised() const { return is_normalised() ? *this : range{end, start}; }

    friend constexpr bool operator==(const range&, const range&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const range& r)
{
    return out << r.start << '-' << r.end;
}

} // namespace tmvc
