/*
 * Checks the helpers for surrogate pairs: telling the halves apart, splitting and joining code
 * points, stepping a caret and cutting a text. The wide strings here hold one UTF-16 unit per
 * element, so a character above U+FFFF takes two columns. Caret steps and cuts must not end
 * between the two.
 */
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using utf::from_utf16;

TEST(utf16, surrogate_ranges)
{
    struct unit_case {
        std::uint32_t unit;
        bool high;
        bool low;
    };
    // The values sit on both sides of the borders: high halves run from 0xD800 to 0xDBFF, low ones
    // from 0xDC00 to 0xDFFF.
    const std::vector<unit_case> cases = {
        {0xD7FF, false, false}, {0xD800, true, false},  {0xDBFF, true, false},   {0xDC00, false, true},
        {0xDFFF, false, true},  {0xE000, false, false}, {0x1F600, false, false}, {u'a', false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(utf::is_high_surrogate(c.unit), c.high);
        EXPECT_EQ(utf::is_low_surrogate(c.unit), c.low);
        EXPECT_EQ(utf::is_surrogate(c.unit), c.high || c.low);
    }
}

TEST(utf16, code_points_and_pairs_convert_both_ways)
{
    const std::vector<std::pair<std::uint32_t, std::u16string>> cases = {
        {u'a', u"a"},
        {0xFFFF, u"\uFFFF"},
        {0x10000, u"\U00010000"},
        {0x1F600, u"\U0001F600"},
        {0x10FFFF, u"\U0010FFFF"},
    };
    for (const auto& [code_point, units] : cases) {
        SCOPED_TRACE(code_point);
        std::wstring wide;
        utf::append_utf16(wide, code_point);
        EXPECT_EQ(wide, from_utf16(units));
        // A single unit is the code point itself and has nothing to join. 0x1F600 becomes 0xD83D
        // and 0xDE00, which join to 0x1F600 again.
        if (wide.size() == 2) {
            EXPECT_EQ(utf::combine_surrogates(wide[0], wide[1]), code_point);
        }
    }
}

TEST(utf16, caret_steps_take_a_pair_as_one_character)
{
    // 'a', an emoji (two units), 'b', the two halves the wrong way round
    // (no pair: each is a character of its own), 'c'.
    const std::wstring line = from_utf16(u"a\U0001F600b") + wchar_t(0xDE00) + wchar_t(0xD83D) + L'c';
    struct step_case {
        std::size_t from;
        std::size_t previous;
        std::size_t next;
    };
    // The emoji takes columns 1 and 2, b is at 3, the loose halves at 4 and 5, c at 6. A step back
    // from 3 passes over 2 and gives 1, while 4 to 5 is a step of its own.
    const std::vector<step_case> cases = {
        {1, 0, 3}, {3, 1, 4}, {4, 3, 5}, {5, 4, 6}, {6, 5, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(utf::previous_column(line, c.from), c.previous);
        EXPECT_EQ(utf::next_column(line, c.from), c.next);
    }
    EXPECT_EQ(utf::next_column(line, 0), 1u);
    EXPECT_EQ(utf::previous_column(line, 7), 6u);
}

TEST(utf16, a_cut_never_keeps_the_first_half_of_a_pair)
{
    const std::wstring text = from_utf16(u"ab\U0001F600c"); // the pair at 2 and 3
    // A cut at 3 would keep 0xD83D without its other half, so it falls back to 2. A length of 9 is
    // beyond the five units and gives 5.
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {9, 5},
    };
    for (const auto& [length, kept] : cases) {
        EXPECT_EQ(utf::pair_safe_length(text, length), kept) << length;
    }
}

} // namespace
