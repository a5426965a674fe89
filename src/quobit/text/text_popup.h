#pragma once

#include "tmvc/range.h"

namespace quobit::text {

// Something laid over a range of a text document (a running text action, an
// agent's change awaiting review). The document moves the range with every
// edit and drops the popup when an edit reaches into it. Kinds are told apart
// with dynamic_cast.
class text_popup {
public:
    explicit text_popup(const tmvc::range& range);
    text_popup(const text_popup&) = delete;
    text_popup& operator=(const text_popup&) = delete;
    virtual ~text_popup();

    // Normalised, in positions of the current text.
    tmvc::range range;
};

} // namespace quobit::text
