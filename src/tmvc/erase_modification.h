#pragma once

#include "tmvc/range_modification.h"

#include <vector>

namespace tmvc {

// Text that was erased; `range` is the erased range in positions of the text
// before the erase.
template <class Char>
class erase_modification : public range_modification<Char> {
public:
    erase_modification(const tmvc::range& range, std::vector<Char> chars)
        : range_modification<Char>(range), chars(std::move(chars))
    {}

    std::vector<Char> chars;
};

} // namespace tmvc
