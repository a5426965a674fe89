/*
 * Checks the owning buffer that holds one line of text, here with wchar_t units: how much it
 * allocates, how clones and moves share out ownership, and how edits shift units inside the block.
 * The helpers build a line from a pointer pair and copy it back into a std::wstring for
 * comparison. A seeded random run uses std::wstring as the reference, and a small table covers
 * inserts whose source lies in the very block being changed.
 */
#include "tmvc/basic_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace tmvc {
namespace {

using line = basic_line<wchar_t>;

std::wstring text_of(const line& l)
{
    return std::wstring(l.begin(), l.end());
}

line line_of(const std::wstring& text)
{
    return line(text.data(), text.data() + text.size());
}

TEST(basic_line, an_empty_line_holds_no_block_and_reads_as_empty)
{
    const line empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_TRUE(empty.view().empty());
    EXPECT_THROW(static_cast<void>(empty.at(0)), std::out_of_range);

    const std::wstring nothing;
    EXPECT_EQ(line_of(nothing).capacity(), 0u) << "an empty copy allocates nothing";
}

TEST(basic_line, a_copy_is_allocated_at_its_exact_size_and_moves_leave_the_source_empty)
{
    line a = line_of(L"hello");
    EXPECT_EQ(a.capacity(), 5u);
    EXPECT_EQ(text_of(a), L"hello");
    EXPECT_EQ(a.at(4), L'o');
    EXPECT_THROW(static_cast<void>(a.at(5)), std::out_of_range);

    line b = a.clone();
    b[0] = L'j';
    EXPECT_EQ(text_of(a), L"hello") << "a clone has its own units";
    EXPECT_EQ(text_of(b), L"jello");

    line c = std::move(a);
    EXPECT_EQ(text_of(c), L"hello");
    EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move): a moved-from line is empty
    c = std::move(b);
    EXPECT_EQ(text_of(c), L"jello");
    EXPECT_TRUE(c == line_of(L"jello"));
    EXPECT_FALSE(c == line_of(L"hello"));
}

// Random inserts and erases against std::wstring: growth, moves inside the
// block and the stored length must agree at every step.
TEST(basic_line, edits_agree_with_a_string_doing_the_same)
{
    // The seed is fixed, so with the same standard library a failing step number can be reached
    // again by rerunning.
    std::mt19937 random(7);
    line l;
    std::wstring expected;
    for (int step = 0; step < 2000; ++step) {
        // The upper bound is included: pick(n) gives 0 to n. Hence pick(expected.size()) can also
        // choose the position behind the last unit.
        const auto pick = [&](std::size_t below) {
            return std::uniform_int_distribution<std::size_t>(0, below)(random);
        };
        // pick(2) gives 0, 1 or 2, so about two steps in three insert and the text tends to grow.
        if (expected.empty() || pick(2) != 0) {
            const std::size_t at = pick(expected.size());
            const std::wstring piece(pick(7), static_cast<wchar_t>(L'a' + step % 26));
            l.insert(at, piece.data(), piece.data() + piece.size());
            expected.insert(at, piece);
        } else {
            const std::size_t from = pick(expected.size());
            // Never exceeds the size: with 10 units and from at 7, to is 7 to 10. When from is the
            // size itself, the erase is empty.
            const std::size_t to = from + pick(expected.size() - from);
            l.erase(from, to);
            expected.erase(from, to - from);
        }
        ASSERT_EQ(text_of(l), expected) << "step " << step;
        ASSERT_LE(l.size(), l.capacity());
    }
    l.truncate(3);
    EXPECT_EQ(text_of(l), expected.substr(0, 3));
    l.append(expected.data(), expected.data() + 2);
    EXPECT_EQ(text_of(l), expected.substr(0, 3) + expected.substr(0, 2));
}

TEST(basic_line, units_taken_from_the_line_itself_are_inserted_as_they_were)
{
    // from and to select units of "abcdef" and at is where they go: {0, 6, 3} puts the whole line
    // into its own middle, "abc" + "abcdef" + "def".
    struct self_insert_case {
        std::size_t from;
        std::size_t to;
        std::size_t at;
        std::wstring expected;
    };
    const self_insert_case cases[] = {
        {0, 3, 0, L"abcabcdef"},
        {0, 6, 3, L"abcabcdefdef"},
        {2, 5, 6, L"abcdefcde"},
        {1, 2, 1, L"abbcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Without room the capacity is exactly six, so the insert needs a new block while its
        // source still points into the old one. With room, shifting the tail moves units that the
        // source range points at.
        for (const bool room : {false, true}) {
            line l = line_of(L"abcdef");
            if (room)
                l.reserve(64); // no reallocation: the units move inside the block
            l.insert(c.at, l.begin() + c.from, l.begin() + c.to);
            EXPECT_EQ(text_of(l), c.expected) << (room ? "with room" : "growing");
        }
    }
}

} // namespace
} // namespace tmvc
