/*
 * Holds both texts of a change, whichever constructor receives them. Wide strings go through
 * `units_of`, then both ways meet in the first constructor, which takes the texts over by move.
 * `old_kinds` is filled by neither constructor, so it starts out default-made and is for the
 * caller to set.
 */
#include "quobit/text/text_modification.h"

#include "tmvc/threads_for_units.h"
#include "utf/utf16.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace quobit::text {

text_modification::text_modification(const tmvc::range& range, units old_text, units new_text)
    : text_popup(range), old_text(std::move(old_text)), new_text(std::move(new_text))
{}

text_modification::text_modification(const tmvc::range& range, std::wstring_view old_text, std::wstring_view new_text)
    : text_modification(range, units_of(old_text), units_of(new_text))
{}

text_modification::~text_modification() = default;

text_modification::units text_modification::units_of(std::wstring_view text)
{
    units result;
    result.resize(text.size());
    // The parts share this flag and only ever write false to it, so the order in which they finish
    // does not matter.
    std::atomic<bool> narrow = true;
    tmvc::for_parts_on_threads(text.size(), tmvc::threads_for_units(text.size()),
                               [text, out = result.data(), &narrow](std::size_t from, std::size_t to) {
                                   // Kept local so that the shared atomic is touched at most once
                                   // per part, not once per unit.
                                   bool part_narrow = true;
                                   for (std::size_t k = from; k < to; ++k) {
                                       const auto unit = static_cast<std::uint32_t>(text[k]);
                                       part_narrow = part_narrow && unit <= 0xFFFF;
                                       out[k] = static_cast<char16_t>(unit);
                                   }
                                   if (!part_narrow)
                                       narrow = false;
                               });
    // The cast above cut wide units short: 0x1F600 was stored as 0xF600. One such unit voids the
    // whole first pass, because its pair (0xD83D, 0xDE00) takes two places and shifts all that
    // follows.
    if (!narrow) {
        const std::u16string pairs = utf::to_utf16(text);
        result.assign(pairs.begin(), pairs.end());
    }
    return result;
}

} // namespace quobit::text
