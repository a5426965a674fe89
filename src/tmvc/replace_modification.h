#pragma once

#include "tmvc/range_modification.h"

#include <vector>

namespace tmvc {

// Characters replaced in place (overwrite typing). Both texts have the same
// length, so one range serves undo (`old_chars`) and redo (`chars`).
template <class Char>
class replace_modification : public range_modification<Char> {
public:
    replace_modification(const tmvc::range& range, std::vector<Char> chars, std::vector<Char> old_chars)
        : range_modification<Char>(range), chars(std::move(chars)), old_chars(std::move(old_chars))
    {}

    std::vector<Char> chars;
    std::vector<Char> old_chars;
};

} // namespace tmvc
