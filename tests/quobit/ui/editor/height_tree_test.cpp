/*
 * Holds `height_tree` to a plain vector of line heights that goes through the same edits. The tree
 * answers two questions that undo each other: `prefix` gives the top of a line, the sum of the
 * heights before it, and `find` gives the line at a place. The full comparison, `expect_same`,
 * asks both for every line; `expect_same_around` asks for a few lines and is used after each
 * random edit. Tests with millions of lines work out the expected places by arithmetic, and also
 * check that the number of chunks and runs stays small.
 */
#include "quobit/ui/editor/height_tree.h"

#include "quobit/ui/editor/chunk_balance_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

// The tree against a plain list of heights: every prefix, every line found
// at the top, the middle and the bottom of its place.
void expect_same(const height_tree& tree, const std::vector<double>& heights, const char* what)
{
    ASSERT_EQ(tree.size(), heights.size()) << what;
    // The heights in these tests are whole numbers, so their sums are exact in a `double` and can
    // be compared with plain equality.
    double sum = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        EXPECT_EQ(tree.prefix(i), sum) << what << " " << i;
        EXPECT_EQ(tree.at(i), heights[i]) << what << " " << i;
        // A line owns the places from its top up to its bottom, without the bottom itself. So its
        // top finds it and not the line above, and half a pixel before the bottom still does,
        // which works because no height used is below 1.
        EXPECT_EQ(tree.find(sum), i) << what << " " << i;
        EXPECT_EQ(tree.find(sum + heights[i] / 2), i) << what << " " << i;
        EXPECT_EQ(tree.find(sum + heights[i] - 0.5), i) << what << " " << i;
        sum += heights[i];
    }
    EXPECT_EQ(tree.total(), sum) << what;
}

std::vector<double> some_heights(std::size_t n)
{
    std::vector<double> heights(n);
    // Heights run from 17 to 76. As 7919 leaves 59 when divided by 60, each is one lower than the
    // last until the pattern wraps round, and it repeats after 60 lines: 17, 76, 75, 74 and so on.
    for (std::size_t i = 0; i < n; ++i)
        heights[i] = double(17 + (i * 7919) % 60);
    return heights;
}

void same_as_plain(const height_tree& tree, const std::vector<double>& heights, const char* what)
{
    expect_same(tree, heights, what);
}

TEST(height_tree_test, places_and_finds_lines_as_a_list_would)
{
    for (const std::size_t n : {1u, 2u, 3u, 7u, 8u, 9u, 100u, 1025u}) {
        height_tree tree;
        const std::vector<double> heights = some_heights(n);
        tree.assign(heights);
        expect_same(tree, heights, "built");
        // Above the first line and under the last.
        EXPECT_EQ(tree.find(-10), 0u);
        EXPECT_EQ(tree.find(tree.total() + 10), n - 1);
        EXPECT_EQ(tree.take(), heights);
        EXPECT_TRUE(tree.empty());
    }
}

TEST(height_tree_test, a_new_height_and_new_lines_keep_every_place_right)
{
    struct row {
        const char* what;
        std::size_t first;
        std::size_t removed;
        std::vector<double> added;
    };
    // The rows work on one tree in turn, so each place counts from what the rows before left. From
    // 50 lines the sizes go to 51, 49, 52, 53 and at last 1.
    const std::vector<row> table = {
        {"one line split in two", 5, 1, {20, 40}},        {"lines joined", 10, 3, {60}},
        {"lines added at the start", 0, 0, {18, 19, 20}}, {"lines added at the end", 50, 0, {21}},
        {"all lines but one removed", 0, 52, {}},
    };
    height_tree tree;
    std::vector<double> heights = some_heights(50);
    tree.assign(heights);
    tree.set(3, 100);
    heights[3] = 100;
    expect_same(tree, heights, "a new height");
    for (const row& r : table) {
        const std::size_t removed = std::min(r.removed, heights.size() - r.first);
        tree.splice(r.first, removed, r.added);
        const auto at = heights.begin() + std::ptrdiff_t(r.first);
        heights.insert(heights.erase(at, at + std::ptrdiff_t(removed)), r.added.begin(), r.added.end());
        expect_same(tree, heights, r.what);
    }
}

TEST(height_tree_test, places_past_the_widgets_coordinates_stay_exact)
{
    // Three million lines of 300 px: 900 million pixels, in whole pixels.
    height_tree tree;
    tree.assign(std::vector<double>(3000000, 300));
    EXPECT_EQ(tree.total(), 900000000.0);
    EXPECT_EQ(tree.find(899999999.0), 2999999u);
    // One pixel more on the last line but one must show in the top of the last: 899999400 and 301
    // make 899999701. A `float` could not tell such places apart, as it holds each whole number
    // only up to 16777216.
    tree.set(2999998, 301);
    EXPECT_EQ(tree.prefix(2999999), 2999998.0 * 300 + 301);
}

// ---- chunks: random edits against a plain list ----------------------------------

// A few places of the tree against the list, cheap enough for every edit:
// the ends, the edges of the change and random lines.
void expect_same_around(const height_tree& tree, const std::vector<double>& heights, std::size_t at,
                        std::mt19937& random, const std::string& what)
{
    ASSERT_EQ(tree.size(), heights.size()) << what;
    // `heights.size()` stands for the end of the text, where the prefix is the total height. `at +
    // 1` may lie past it and is skipped below.
    std::vector<std::size_t> lines = {0, heights.size(), at, at + 1};
    if (at > 0)
        lines.push_back(at - 1);
    // Draws from the caller's generator, so a change to the number of lines looked at here also
    // changes the edits that follow.
    for (int i = 0; i < 4 && !heights.empty(); ++i)
        lines.push_back(std::uniform_int_distribution<std::size_t>(0, heights.size() - 1)(random));
    // In rising order one pass over the heights is enough, as `sum` only has to grow. A line that
    // comes twice adds nothing the second time.
    std::sort(lines.begin(), lines.end());
    double sum = 0;
    std::size_t summed = 0;
    for (const std::size_t line : lines) {
        if (line > heights.size())
            continue;
        for (; summed < line; ++summed)
            sum += heights[summed];
        ASSERT_EQ(tree.prefix(line), sum) << what << " prefix " << line;
        if (line == heights.size())
            continue;
        ASSERT_EQ(tree.at(line), heights[line]) << what << " at " << line;
        ASSERT_EQ(tree.find(sum), line) << what << " find " << line;
        ASSERT_EQ(tree.find(sum + heights[line] - 0.5), line) << what << " find " << line;
    }
    // A place below the text finds the last line; an empty tree has none to find.
    if (!heights.empty()) {
        ASSERT_EQ(tree.find(tree.total() + 1), heights.size() - 1) << what;
    }
}

TEST(height_tree_test, random_edits_keep_every_place_as_a_list_would)
{
    struct row {
        const char* what;
        std::size_t lines;
        int edits;
        // The most lines one edit removes or adds; now and then one edit
        // takes or brings thousands.
        std::size_t run;
    };
    const std::vector<row> table = {
        {"from nothing, a line at a time", 0, 3000, 1},
        {"a short text, a few lines at a time", 5, 2000, 6},
        {"lines split and joined across many chunks", 20000, 3000, 3},
        {"runs of a few hundred lines", 6000, 600, 700},
    };
    for (const row& r : table) {
        std::mt19937 random(int(r.lines) + r.edits);
        std::vector<double> heights = some_heights(r.lines);
        height_tree tree;
        tree.assign(heights);
        for (int edit = 0; edit < r.edits; ++edit) {
            const std::string what = std::string(r.what) + ", edit " + std::to_string(edit);
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, heights.size())(random);
            if (!heights.empty() && edit % 3 == 2) {
                // A new height.
                const std::size_t line = std::min(at, heights.size() - 1);
                // Never 0: a line without height would share its top with the next, and `find`
                // could not give both for one place.
                heights[line] = double(std::uniform_int_distribution<int>(1, 500)(random));
                tree.set(line, heights[line]);
            } else {
                const std::size_t run = edit % 97 == 50 ? 5000 : r.run;
                std::size_t removed = std::uniform_int_distribution<std::size_t>(0, run)(random);
                std::vector<double> added(std::uniform_int_distribution<std::size_t>(0, run)(random));
                for (double& height : added)
                    height = double(std::uniform_int_distribution<int>(1, 300)(random));
                // The tree gets the count before it is cut to the lines there are, so it must
                // itself stop at the end. Erasing past the end of a vector is undefined, so the
                // plain list needs the cut count.
                tree.splice(at, removed, added);
                removed = std::min(removed, heights.size() - at);
                const auto from = heights.begin() + std::ptrdiff_t(at);
                heights.insert(heights.erase(from, from + std::ptrdiff_t(removed)), added.begin(), added.end());
            }
            expect_same_around(tree, heights, at, random, what);
            // A failed `ASSERT` leaves only the helper it stands in. Without this the test would
            // go on editing a tree and a list that already differ, and report the same failure
            // over and over.
            if (::testing::Test::HasFatalFailure())
                return;
            if (edit % 500 == 0)
                expect_balanced(tree, what);
        }
        expect_same(tree, heights, r.what);
        expect_balanced(tree, r.what);
        // Comes last, because `take` empties the tree.
        EXPECT_EQ(tree.take(), heights) << r.what;
    }
}

TEST(height_tree_test, runs_of_lines_alike_keep_every_place_as_a_list_would)
{
    // Runs of thousands of lines of one height, spliced in among lines of
    // their own heights; then lines of the runs given heights of their own,
    // splices into, across and around them, and runs over runs.
    std::mt19937 random(71);
    std::vector<double> heights = some_heights(3000);
    height_tree tree;
    tree.assign(heights);
    for (int edit = 0; edit < 600; ++edit) {
        const std::string what = "edit " + std::to_string(edit);
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, heights.size())(random);
        std::size_t removed = std::uniform_int_distribution<std::size_t>(0, edit % 5 == 0 ? 20000 : 40)(random);
        removed = std::min(removed, heights.size() - at);
        // Points into `heights` and holds only until that list changes, so a branch may use it
        // only in the statement that first changes the list.
        const auto from = heights.begin() + std::ptrdiff_t(at);
        switch (edit % 4) {
        case 0: {
            const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 9000)(random);
            // Only 17, 34 or 51, so a run can meet another of the same height, and the places have
            // to be right whether or not the two are kept apart.
            const double each = double(std::uniform_int_distribution<int>(1, 3)(random) * 17);
            tree.splice_run(at, removed, count, each);
            heights.insert(heights.erase(from, from + std::ptrdiff_t(removed)), count, each);
            break;
        }
        case 1:
            if (!heights.empty()) {
                const std::size_t line = std::min(at, heights.size() - 1);
                heights[line] = double(std::uniform_int_distribution<int>(1, 500)(random));
                tree.set(line, heights[line]);
            }
            break;
        default: {
            std::vector<double> added(std::uniform_int_distribution<std::size_t>(0, 30)(random));
            for (double& height : added)
                height = double(std::uniform_int_distribution<int>(1, 300)(random));
            tree.splice(at, removed, added);
            heights.insert(heights.erase(from, from + std::ptrdiff_t(removed)), added.begin(), added.end());
            break;
        }
        }
        expect_same_around(tree, heights, at, random, what);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    expect_same(tree, heights, "after the edits");
    EXPECT_EQ(tree.take(), heights);
}

TEST(height_tree_test, millions_of_lines_alike_cost_a_few_chunks_until_their_lines_are_touched)
{
    height_tree tree;
    tree.assign(some_heights(5000));
    const double before = tree.total();
    const std::size_t chunks = tree.chunk_count();
    // A paste of six million short lines in the middle.
    tree.splice_run(2500, 1, 6000000, 17);
    EXPECT_EQ(tree.size(), 6004999u);
    EXPECT_EQ(tree.run_count(), 1u);
    // The run may cost two chunks: one for itself, and one because the chunk it went into can be
    // left in two parts, before and after it.
    EXPECT_LE(tree.chunk_count(), chunks + 2);
    EXPECT_EQ(tree.total(), before - some_heights(5000)[2500] + 6000000 * 17.0);
    const double top = tree.prefix(2500);
    EXPECT_EQ(tree.prefix(2500 + 4000000), top + 4000000 * 17.0);
    // The lines of the run are 17 high, so a place 16 below a top is still in the same line.
    EXPECT_EQ(tree.find(top + 4000000 * 17.0 + 16), 2500u + 4000000);
    // A line in the middle of it laid out, taller: a chunk of the run's
    // lines around it, the rest of the run before and after.
    tree.set(2500 + 3000000, 40);
    EXPECT_EQ(tree.run_count(), 2u);
    // Two more than before: the run becomes a part before, a chunk with the changed line and a
    // part after.
    EXPECT_LE(tree.chunk_count(), chunks + 4);
    EXPECT_EQ(tree.prefix(2500 + 3000001), top + 3000000 * 17.0 + 40);
    EXPECT_EQ(tree.find(top + 3000000 * 17.0 + 39), 2500u + 3000000);
    // The line went from 17 to 40, which adds 23.
    EXPECT_EQ(tree.total(), before - some_heights(5000)[2500] + 6000000 * 17.0 + 23);
    // Everything selected and deleted: one line left.
    tree.splice(0, tree.size(), {17});
    EXPECT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.run_count(), 0u);
    EXPECT_EQ(tree.total(), 17.0);
}

TEST(height_tree_test, heights_given_one_by_one_go_in_as_a_list_of_them_would)
{
    // A splice or an assignment from a source asks it for each new height
    // once, in order, and for no more.
    struct row {
        const char* what;
        std::size_t lines;
        std::size_t first;
        std::size_t removed;
        std::size_t added;
    };
    const std::vector<row> table = {
        {"into nothing", 0, 0, 0, 5000},        {"within a chunk", 5000, 100, 3, 7},
        {"across chunks", 5000, 900, 2500, 40}, {"at the end", 5000, 5000, 0, 3000},
        {"all of it", 5000, 0, 5000, 1},        {"nothing but a removal", 5000, 10, 20, 0},
    };
    for (const row& r : table) {
        std::vector<double> heights = some_heights(r.lines);
        height_tree tree;
        std::size_t asked = 0;
        // `asked` counts the calls and picks the next height, so the order is checked along with
        // the number. In the first row there are no heights and the source must not be asked at
        // all.
        tree.assign(heights.size(), [&] { return heights[asked++]; });
        EXPECT_EQ(asked, r.lines) << r.what;
        // Without its first three heights the pattern starts at 74 and not at 17, so the new
        // heights do not simply repeat the start of the tree. With nothing to add the list ends up
        // empty.
        std::vector<double> added = some_heights(r.added + 3);
        added.erase(added.begin(), added.begin() + 3);
        asked = 0;
        tree.splice(r.first, r.removed, added.size(), [&] { return added[asked++]; });
        EXPECT_EQ(asked, r.added) << r.what;
        const auto from = heights.begin() + std::ptrdiff_t(r.first);
        heights.insert(heights.erase(from, from + std::ptrdiff_t(r.removed)), added.begin(), added.end());
        expect_same(tree, heights, r.what);
    }
}

TEST(height_tree_test, every_line_removed_and_put_back_leaves_nothing_over)
{
    expect_runs_removed_and_put_back<height_tree, double>(some_heights, same_as_plain);
}

TEST(height_tree_test, lines_removed_one_at_a_time_leave_as_few_chunks_as_a_balanced_list)
{
    // Single removals take 30000 lines down to 1000; if chunks were not joined on the way, too
    // many would be left for the balance check.
    expect_values_removed_one_at_a_time_to_stay_balanced<height_tree, double>(some_heights, same_as_plain);
}

TEST(height_tree_test, a_new_line_in_a_long_text_keeps_the_places_of_millions_of_lines)
{
    // Enter near the end, in the middle and at the start of a text of three
    // million lines, then the lines joined again.
    height_tree tree;
    tree.assign(std::vector<double>(3000000, 20));
    const std::size_t chunks = tree.chunk_count();
    for (const std::size_t line : {2999990u, 1500000u, 0u}) {
        // A line of 20 becomes one of 20 and one of 40, so the total grows by 40 and the tops of
        // all lines below move down by 40.
        tree.splice(line, 1, {20, 40});
        EXPECT_EQ(tree.size(), 3000001u) << line;
        EXPECT_EQ(tree.prefix(line + 1), line * 20.0 + 20) << line;
        EXPECT_EQ(tree.prefix(line + 2), line * 20.0 + 60) << line;
        EXPECT_EQ(tree.total(), 3000000 * 20.0 + 40) << line;
        // The new line of 40 covers 20 to 59 below the old top, so 60 is the first place of the
        // line after it.
        EXPECT_EQ(tree.find(line * 20.0 + 59), line + 1) << line;
        EXPECT_EQ(tree.find(line * 20.0 + 60), line + 2) << line;
        // The extra line must fit into the chunks there are.
        EXPECT_EQ(tree.chunk_count(), chunks) << line;
        tree.splice(line, 2, {20});
        EXPECT_EQ(tree.total(), 3000000 * 20.0) << line;
        EXPECT_EQ(tree.find(2999999 * 20.0), 2999999u) << line;
    }
}

} // namespace
} // namespace quobit::ui::test
