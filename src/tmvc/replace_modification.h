#pragma once

#include "tmvc/basic_chars.h"
#include "tmvc/range_modification.h"

namespace tmvc {

// Characters replaced in place (overwrite typing). Both texts have the same
// length, so one range serves undo (`old_chars`) and redo (`chars`).
template <class Char>
class replace_modification : public range_modification<Char> {
public:
    replace_modification(const tmvc::range& range, basic_chars<Char> chars, basic_chars<Char> old_chars)
        : range_modification<Char>(range), chars(std::move(chars)), old_chars(std::move(old_chars))
    {}

    basic_chars<Char> chars;
    basic_chars<Char> old_chars;
};

} // namespace tmvc
