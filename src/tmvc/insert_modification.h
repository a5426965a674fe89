#pragma once

#include "tmvc/basic_chars.h"
#include "tmvc/break_kind_keeper.h"
#include "tmvc/range_modification.h"

namespace tmvc {

// Text that was inserted; `range` is where it stands after the insertion.
template <class Char>
class insert_modification : public range_modification<Char> {
public:
    insert_modification(const tmvc::range& range, basic_chars<Char> chars)
        : range_modification<Char>(range), chars(std::move(chars))
    {}

    basic_chars<Char> chars;
    // The kinds of the line breaks in `chars`, where the text's owner keeps
    // them (`break_kind_keeper`).
    break_kinds kinds;
};

} // namespace tmvc
