#pragma once

// Comparable views of what a text agent shows the user: the review popups
// laid over a document and the chat log.

#include "quobit/text/interactive_log.h"
#include "quobit/text/text_document.h"
#include "quobit/text/text_modification.h"
#include "tmvc/range.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace support {

// A review popup (text_modification) as a comparable value.
struct shown_change {
    tmvc::range where;
    std::wstring old_text;
    std::wstring new_text;

    friend bool operator==(const shown_change&, const shown_change&) = default;
    friend std::ostream& operator<<(std::ostream& out, const shown_change& c);
};

// A review popup's text as a wide string of UTF-16 units.
std::wstring wide(const quobit::text::text_modification::units& text);

// The review popups of the document, in the order it holds them.
std::vector<shown_change> changes_of(const quobit::text::text_document& doc);

// The index-th review popup of the document; nullptr when there are fewer.
const quobit::text::text_modification* modification_at(const quobit::text::text_document& doc, std::size_t index);

// The chat log as "user: ..." and "agent: ..." lines.
std::vector<std::wstring> log_lines(const quobit::text::interactive_log& log);

} // namespace support
