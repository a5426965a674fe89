/*
 * Checks how positions and ranges in a text follow a change that puts new text in place of old. A
 * text_edit holds where the change starts, where the removed text ended and where the inserted
 * text ends; map_position carries one position over it, map_range both ends of a range. Gravity
 * settles the one open case, a position right at a pure insertion. inverse() gives the edit that
 * leads back.
 */
#include "tmvc/text_edit.h"

#include <gtest/gtest.h>

#include <vector>

namespace tmvc {
namespace {

TEST(text_edit, positions_move_over_a_change)
{
    struct row {
        const char* label;
        text_edit edit;
        position p;
        // Makes a difference in these rows just where the edit removes nothing and p is its start.
        insert_gravity gravity;
        position expected;
    };
    // Insertion of "xy\nz" at (1, 2): it occupies (1, 2)-(2, 1).
    const text_edit insert = text_edit::insertion({{1, 2}, {2, 1}});
    // Insertion of "ab" at (1, 2) within the line.
    const text_edit insert_in_line = text_edit::insertion({{1, 2}, {1, 4}});
    // Erasure of (1, 2)-(3, 1).
    const text_edit erase = text_edit::erasure({{1, 2}, {3, 1}});
    // Overwrite of (0, 1)-(0, 2).
    const text_edit overwrite = text_edit::replacement({{0, 1}, {0, 2}});
    // A position past the change keeps its distance from the end of the removed text. Under the
    // insertion (1, 5) lies three columns after (1, 2), so it lands three columns after (2, 1), at
    // (2, 4). On a later line only the line number moves: the erasure takes away two lines, so (5,
    // 4) becomes (3, 4).
    const std::vector<row> rows = {
        {"insertion: earlier line", insert, {0, 9}, insert_gravity::move, {0, 9}},
        {"insertion: before on the line", insert, {1, 1}, insert_gravity::move, {1, 1}},
        {"insertion: at the point, staying", insert, {1, 2}, insert_gravity::stay, {1, 2}},
        {"insertion: at the point, moving", insert, {1, 2}, insert_gravity::move, {2, 1}},
        {"insertion: after on the line", insert, {1, 5}, insert_gravity::stay, {2, 4}},
        {"insertion: later line", insert, {4, 3}, insert_gravity::stay, {5, 3}},
        {"insertion in a line: after on the line", insert_in_line, {1, 3}, insert_gravity::stay, {1, 5}},
        {"insertion in a line: later line", insert_in_line, {2, 3}, insert_gravity::stay, {2, 3}},
        {"erasure: before", erase, {1, 1}, insert_gravity::move, {1, 1}},
        {"erasure: at its start", erase, {1, 2}, insert_gravity::move, {1, 2}},
        {"erasure: inside", erase, {2, 7}, insert_gravity::stay, {1, 2}},
        {"erasure: at its end", erase, {3, 1}, insert_gravity::stay, {1, 2}},
        {"erasure: after on its end line", erase, {3, 4}, insert_gravity::stay, {1, 5}},
        {"erasure: later line", erase, {5, 4}, insert_gravity::stay, {3, 4}},
        {"replacement: at its start, even moving", overwrite, {0, 1}, insert_gravity::move, {0, 1}},
        {"replacement: at its end", overwrite, {0, 2}, insert_gravity::stay, {0, 2}},
        {"replacement: after", overwrite, {0, 7}, insert_gravity::stay, {0, 7}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(map_position(r.p, r.edit, r.gravity), r.expected);
    }
}

TEST(text_edit, inverse_takes_positions_outside_the_change_back)
{
    const std::vector<text_edit> edits = {
        text_edit::insertion({{1, 2}, {2, 1}}),
        text_edit::erasure({{1, 2}, {3, 1}}),
        text_edit::replacement({{0, 1}, {0, 2}}),
        {{1, 2}, {1, 4}, {3, 0}}, // two characters replaced by two lines
    };
    for (const text_edit& edit : edits) {
        for (const position& p : {position{0, 0}, position{1, 1}, position{3, 5}, position{6, 2}}) {
            // A position inside removed text collapses onto the start, as (2, 7) does under the
            // erasure, and the way back can't tell where it stood. The strict comparisons keep
            // both ends of the removed text in the check.
            if (p > edit.start && p < edit.removed_end)
                continue; // inside the change: no way back
            // Over the erasure (3, 5) goes to (1, 6), and the inverse insertion takes it back to
            // (3, 5).
            const position there = map_position(p, edit);
            EXPECT_EQ(map_position(there, edit.inverse()), p) << p;
        }
    }
    EXPECT_EQ(text_edit::insertion({{1, 2}, {2, 1}}).inverse(), text_edit::erasure({{1, 2}, {2, 1}}));
}

TEST(text_edit, ranges_keep_their_order)
{
    const text_edit insert = text_edit::insertion({{0, 2}, {0, 5}});
    // A range ending at the insertion point stays; one starting there moves when asked.
    EXPECT_EQ(map_range({{0, 0}, {0, 2}}, insert, insert_gravity::stay, insert_gravity::stay), (range{{0, 0}, {0, 2}}));
    EXPECT_EQ(map_range({{0, 0}, {0, 2}}, insert, insert_gravity::stay, insert_gravity::move), (range{{0, 0}, {0, 5}}));
    EXPECT_EQ(map_range({{0, 2}, {0, 4}}, insert, insert_gravity::move, insert_gravity::move), (range{{0, 5}, {0, 7}}));
    // An empty range at the point follows its start's gravity at both ends.
    EXPECT_EQ(map_range({{0, 2}, {0, 2}}, insert, insert_gravity::stay, insert_gravity::move), (range{{0, 2}, {0, 2}}));
    // The start moves to (0, 5); an end that stayed at (0, 2) by its own gravity would lie before
    // it.
    EXPECT_EQ(map_range({{0, 2}, {0, 2}}, insert, insert_gravity::move, insert_gravity::stay), (range{{0, 5}, {0, 5}}));
}

} // namespace
} // namespace tmvc
