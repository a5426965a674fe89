#pragma once

#include "quobit/text/text_popup.h"
#include "tmvc/basic_chars.h"
#include "tmvc/break_kind_keeper.h"

#include <string>
#include <string_view>

namespace quobit::text {

// A change made by the AI agent, which the user accepts or rejects. `range`
// covers `new_text` in the current text; `old_text` is put back on reject.
//
// Both texts are held in the document model's units, each line break as
// '\n', as an undo step holds what it erased: the old text of an answer over
// the whole document is the whole document, which then goes back into the
// model as it is, never converted on the way.
class text_modification : public text_popup {
public:
    using units = tmvc::basic_chars<char16_t>;

    text_modification(const tmvc::range& range, units old_text, units new_text);
    // The same from wide strings of UTF-16 units.
    text_modification(const tmvc::range& range, std::wstring_view old_text, std::wstring_view new_text);
    ~text_modification() override;

    // The model's units of a wide string. A text of many megabytes is
    // converted by threads, a part each, into room that no one fills first:
    // made and filled by one thread, its new memory alone would hold the
    // window for a good part of a second. A unit beyond the basic plane (a
    // wide string of 32-bit units that holds a whole code point) becomes a
    // pair, as `utf::to_utf16` makes it.
    static units units_of(std::wstring_view text);

    units old_text;
    units new_text;
    // The kinds of the line breaks in `old_text`, which a rejection puts back
    // with it; empty where the text's owner keeps none.
    tmvc::break_kinds old_kinds;
};

} // namespace quobit::text
