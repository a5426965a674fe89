#include "quobit/ui/editor/height_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quobit::ui::test {
namespace {

// The tree against a plain list of heights: every prefix, every line found
// at the top, the middle and the bottom of its place.
void expect_same(const height_tree& tree, const std::vector<double>& heights, const char* what)
{
    ASSERT_EQ(tree.size(), heights.size()) << what;
    double sum = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        EXPECT_EQ(tree.prefix(i), sum) << what << " " << i;
        EXPECT_EQ(tree.at(i), heights[i]) << what << " " << i;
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
    for (std::size_t i = 0; i < n; ++i)
        heights[i] = double(17 + (i * 7919) % 60);
    return heights;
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
    tree.set(2999998, 301);
    EXPECT_EQ(tree.prefix(2999999), 2999998.0 * 300 + 301);
}

} // namespace
} // namespace quobit::ui::test
