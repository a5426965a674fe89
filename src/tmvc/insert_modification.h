#pragma once

#include "tmvc/range_modification.h"

#include <vector>

namespace tmvc {

// Text that was inserted; `range` is where it stands after the insertion.
template <class Char>
class insert_modification : public range_modification<Char> {
public:
    insert_modification(const tmvc::range& range, std::vector<Char> chars)
        : range_modification<Char>(range), chars(std::move(chars))
    {}

    std::vector<Char> chars;
};

} // namespace tmvc
