#pragma once

#include "quobit/text/text_popup.h"
#include "tmvc/break_kind_keeper.h"

#include <string>

namespace quobit::text {

// A change made by the AI agent, which the user accepts or rejects. `range`
// covers `new_text` in the current text; `old_text` is put back on reject.
class text_modification : public text_popup {
public:
    text_modification(const tmvc::range& range, std::wstring old_text, std::wstring new_text);
    ~text_modification() override;

    std::wstring old_text;
    std::wstring new_text;
    // The kinds of the line breaks in `old_text`, which a rejection puts back
    // with it; empty where the text's owner keeps none.
    tmvc::break_kinds old_kinds;
};

} // namespace quobit::text
