#pragma once

#include "tmvc/modification.h"
#include "tmvc/range.h"

namespace tmvc {

// A recorded edit of one range of the text.
template <class Char>
class range_modification : public modification<Char> {
public:
    explicit range_modification(const tmvc::range& range) : range(range) {}

    tmvc::range range;
};

} // namespace tmvc
