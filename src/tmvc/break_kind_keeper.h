#pragma once

// The kinds of a text's line breaks, kept beside its model by the text's
// owner. The model holds every break as one and the same, but a file may end
// its lines in more than one way ("\n", "\r\n", a lone "\r"): a break that an
// edit took away and Undo, Redo or a rejection puts back must come back as
// the kind it was, so that a text brought back is the file's text byte for
// byte. Every recorded step keeps the kinds of the breaks it took or put in
// (`erase_modification::kinds`, `insert_modification::kinds`), and a replay
// gives them back.

#include "tmvc/range.h"

#include <cstdint>
#include <vector>

namespace tmvc {

// One kind for each line break of a stretch of text, in order; empty where
// the owner keeps no kinds or the stretch holds no break.
using break_kinds = std::vector<std::uint8_t>;

class break_kind_keeper {
public:
    virtual ~break_kind_keeper() = default;

    // The kinds of the breaks inside `r` of the current text.
    virtual break_kinds kinds_of(const range& r) const = 0;
    // The breaks inside `r`, just put in, take `kinds`, one for each in
    // order (where there are as many).
    virtual void restore(const range& r, const break_kinds& kinds) = 0;
};

} // namespace tmvc
