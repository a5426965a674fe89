/*
 * Holds `chunked_list<int>` to a plain vector that goes through the same edits, so a value lost,
 * doubled or moved shows as a difference between the two. A test makes both from the same numbers,
 * changes them side by side and compares them with `expect_same` or a few direct reads. Some tests
 * add runs, long stretches of equal values, and count them with `run_count`. There it matters how
 * the list is read: through a constant reference runs stay whole, while `expect_same` walks with
 * writable values and cuts them, so a check that runs stayed whole must come before it.
 */
#include "quobit/ui/editor/chunked_list.h"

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

using list = chunked_list<int>;

std::vector<int> numbered(std::size_t n, int from = 0)
{
    std::vector<int> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = from + int(i);
    return values;
}

// The list against a plain one: every value by its index, in a walk and
// whole.
void expect_same(list& chunks, const std::vector<int>& values, const std::string& what)
{
    ASSERT_EQ(chunks.size(), values.size()) << what;
    EXPECT_EQ(chunks.empty(), values.empty()) << what;
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(chunks[i], values[i]) << what << " " << i;
    std::size_t walked = 0;
    // The callback takes a writable reference, and a walk of that kind cuts the runs it passes.
    // That is why the list comes in as non-constant, and it may hold no runs afterwards.
    chunks.for_each([&](std::size_t index, int& value) {
        EXPECT_EQ(index, walked) << what;
        EXPECT_EQ(value, values[index]) << what << " " << index;
        ++walked;
    });
    EXPECT_EQ(walked, values.size()) << what;
    EXPECT_EQ(chunks.values(), values) << what;
    // Read on from a value: the first, one in the middle, the last, the end.
    for (const std::size_t from : {std::size_t(0), values.size() / 2, values.size() - 1, values.size()}) {
        // For an empty list `values.size() - 1` wraps round to the largest `std::size_t` and is
        // skipped here. The other three are all 0 then, and reading from there must give nothing.
        if (from > values.size())
            continue;
        const std::vector<int> rest(chunks.from(from), chunks.end());
        EXPECT_EQ(rest, std::vector<int>(values.begin() + std::ptrdiff_t(from), values.end())) << what << " " << from;
    }
}

std::vector<int> numbered_from_zero(std::size_t n)
{
    // `numbered` has a second parameter, and its default does not count when a function is put in
    // a `std::function` of one argument, so the shared checks need this form.
    return numbered(n);
}

void same_as_plain(list& chunks, const std::vector<int>& values, const char* what)
{
    expect_same(chunks, values, what);
}

TEST(chunked_list_test, random_edits_keep_every_value_where_a_plain_list_has_it)
{
    struct row {
        const char* what;
        std::size_t values;
        int edits;
        // The most values one edit removes or adds; now and then one edit
        // takes or brings thousands.
        std::size_t run;
    };
    const std::vector<row> table = {
        {"from nothing, a value at a time", 0, 3000, 1},
        {"a short list, a few values at a time", 5, 2000, 6},
        {"values split and joined across many chunks", 20000, 3000, 3},
        {"runs of a few hundred values", 6000, 600, 700},
    };
    for (const row& r : table) {
        // The seed comes from the row, 23000 for 20000 values and 3000 edits, so a failure comes
        // back at the same edit when the test is run again.
        std::mt19937 random(int(r.values) + r.edits);
        std::vector<int> values = numbered(r.values);
        list chunks;
        chunks.assign(values);
        // New values start above the largest first value, 19999, and count on from edit to edit,
        // so a value put in is never equal to one already there.
        int next = 1000000;
        for (int edit = 0; edit < r.edits; ++edit) {
            const std::string what = std::string(r.what) + ", edit " + std::to_string(edit);
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, values.size())(random);
            // Edits 2, 5, 8 and so on change one value, the rest are splices. An empty list has
            // nothing to change and gets a splice instead.
            if (!values.empty() && edit % 3 == 2) {
                // A value changed in place.
                const std::size_t index = std::min(at, values.size() - 1);
                values[index] = -values[index];
                chunks[index] = -chunks[index];
            } else {
                // Picks out edits 50, 147, 244 and so on. Edit 50 leaves 2 when divided by three,
                // so it comes here only with an empty list; 147 and 244 do splice, with up to 5000
                // values out and up to 5000 in.
                const std::size_t run = edit % 97 == 50 ? 5000 : r.run;
                std::size_t removed = std::uniform_int_distribution<std::size_t>(0, run)(random);
                const std::vector<int> added =
                    numbered(std::uniform_int_distribution<std::size_t>(0, run)(random), next);
                next += int(added.size());
                chunks.splice(at, removed, added);
                // The list was given the count as drawn, which may reach past its end, and has to
                // stop there itself. A vector must not be erased past its end, so the count is cut
                // for it: with 10 values, place 8 and 5 to remove, 2 go.
                removed = std::min(removed, values.size() - at);
                const auto from = values.begin() + std::ptrdiff_t(at);
                values.insert(values.erase(from, from + std::ptrdiff_t(removed)), added.begin(), added.end());
            }
            ASSERT_EQ(chunks.size(), values.size()) << what;
            for (const std::size_t index : {std::size_t(0), at, at + 1, values.size() - 1}) {
                if (index < values.size()) {
                    ASSERT_EQ(chunks[index], values[index]) << what << " " << index;
                }
            }
            if (edit % 200 == 0) {
                expect_same(chunks, values, what);
                expect_balanced(chunks, what);
            }
        }
        expect_same(chunks, values, r.what);
        expect_balanced(chunks, r.what);
    }
}

TEST(chunked_list_test, values_given_one_by_one_go_in_as_a_list_of_them_would)
{
    // A splice or an assignment from a source asks it for each new value
    // once, in order, and for no more.
    struct row {
        const char* what;
        std::size_t values;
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
        std::vector<int> values = numbered(r.values);
        list chunks;
        // Counts the calls and is also the index of the next value, so values asked for out of
        // order would end up in the wrong places.
        int asked = 0;
        chunks.assign(values.size(), [&] { return values[std::size_t(asked++)]; });
        EXPECT_EQ(asked, int(r.values)) << r.what;
        const std::vector<int> added = numbered(r.added, 100000);
        asked = 0;
        chunks.splice(r.first, r.removed, added.size(), [&] { return added[std::size_t(asked++)]; });
        EXPECT_EQ(asked, int(r.added)) << r.what;
        const auto from = values.begin() + std::ptrdiff_t(r.first);
        values.insert(values.erase(from, from + std::ptrdiff_t(r.removed)), added.begin(), added.end());
        expect_same(chunks, values, r.what);
    }
}

TEST(chunked_list_test, every_value_removed_and_put_back_leaves_nothing_over)
{
    expect_runs_removed_and_put_back<list, int>(numbered_from_zero, same_as_plain);
}

TEST(chunked_list_test, values_removed_one_at_a_time_leave_as_few_chunks_as_a_balanced_list)
{
    expect_values_removed_one_at_a_time_to_stay_balanced<list, int>(numbered_from_zero, same_as_plain);
}

TEST(chunked_list_test, a_new_value_in_a_long_list_moves_only_the_values_after_it)
{
    // A new line near the end, in the middle and at the start of a text of
    // three million lines, then the lines joined again.
    list chunks;
    chunks.assign(numbered(3000000));
    // One value more must fit into the chunks there are, so this count has to hold after each
    // splice that adds one.
    const std::size_t chunk_count = chunks.chunk_count();
    for (const std::size_t at : {2999990u, 1500000u, 0u}) {
        chunks.splice(at, 1, {-1, -2});
        ASSERT_EQ(chunks.size(), 3000001u) << at;
        EXPECT_EQ(chunks[at], -1) << at;
        EXPECT_EQ(chunks[at + 1], -2) << at;
        // Everything after the place has moved up by one: for 1500000, index 1500002 now holds
        // 1500001.
        EXPECT_EQ(chunks[at + 2], int(at) + 1) << at;
        if (at > 0) {
            EXPECT_EQ(chunks[at - 1], int(at) - 1) << at;
        }
        EXPECT_EQ(chunks[3000000], 2999999) << at;
        EXPECT_EQ(chunks.chunk_count(), chunk_count) << at;
        chunks.splice(at, 2, {int(at)});
        EXPECT_EQ(chunks[at], int(at)) << at;
        EXPECT_EQ(chunks[2999999], 2999999) << at;
    }
}

TEST(chunked_list_test, runs_of_values_alike_read_and_change_as_a_list_would)
{
    // Runs of thousands of values alike among values of their own; values
    // read without a run being cut, then written, splices into, across and
    // around runs, runs over runs.
    std::mt19937 random(71);
    std::vector<int> values = numbered(3000);
    list chunks;
    chunks.assign(values);
    for (int edit = 0; edit < 400; ++edit) {
        const std::string what = "edit " + std::to_string(edit);
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, values.size())(random);
        // Every fifth edit may take out up to 20000 values, more than the 9000 one edit can put in
        // as a run, so a removal can swallow whole runs.
        std::size_t removed = std::uniform_int_distribution<std::size_t>(0, edit % 5 == 0 ? 20000 : 40)(random);
        removed = std::min(removed, values.size() - at);
        const auto from = values.begin() + std::ptrdiff_t(at);
        // Each run has its own value, `-edit`, so two runs side by side can be told apart. A count
        // of 0 makes this a plain removal.
        if (edit % 3 == 0) {
            const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 9000)(random);
            chunks.splice_run(at, removed, count, -edit);
            values.insert(values.erase(from, from + std::ptrdiff_t(removed)), count, -edit);
        } else if (edit % 3 == 1 && !values.empty()) {
            const std::size_t index = std::min(at, values.size() - 1);
            values[index] = 100000 + edit;
            chunks[index] = values[index];
        } else {
            const std::vector<int> added = numbered(std::uniform_int_distribution<std::size_t>(0, 30)(random), edit);
            chunks.splice(at, removed, added);
            values.insert(values.erase(from, from + std::ptrdiff_t(removed)), added.begin(), added.end());
        }
        // Read as a constant list: no run is cut.
        const std::size_t runs = chunks.run_count();
        const list& read = chunks;
        ASSERT_EQ(read.size(), values.size()) << what;
        for (const std::size_t index : {std::size_t(0), at, at + 1, values.size() / 3, values.size() - 1}) {
            if (index < values.size()) {
                ASSERT_EQ(read[index], values[index]) << what << " " << index;
            }
        }
        ASSERT_EQ(read.values(), values) << what;
        const std::vector<int> rest(values.begin() + std::ptrdiff_t(at), values.end());
        ASSERT_EQ(std::vector<int>(read.from(at), read.end()), rest) << what;
        std::size_t walked = 0;
        // A failed check in here leaves only this call of the callback, before `walked` moves on,
        // so the total after the walk fails as well.
        chunks.for_each_run([&](std::size_t index, std::size_t count, int& value) {
            ASSERT_EQ(index, walked) << what;
            for (std::size_t i = index; i < index + count; ++i)
                ASSERT_EQ(value, values[i]) << what << " " << i;
            walked += count;
        });
        ASSERT_EQ(walked, values.size()) << what;
        ASSERT_EQ(chunks.run_count(), runs) << what;
    }
    // A walk that writes cuts every run it passes, and only those.
    expect_same(chunks, values, "written");
    EXPECT_EQ(chunks.run_count(), 0u);
}

TEST(chunked_list_test, a_walk_from_a_value_cuts_a_run_only_as_far_as_it_goes)
{
    list chunks;
    chunks.assign(numbered(10));
    // The run takes indexes 5 to 3000004, and the old values 5 to 9 follow from 3000005.
    chunks.splice_run(5, 0, 3000000, 7);
    EXPECT_EQ(chunks.size(), 3000010u);
    EXPECT_EQ(chunks.run_count(), 1u);
    // A measuring pass that stops after 5 000 values.
    const std::size_t stopped = chunks.for_each_from(1000, [](std::size_t index, int& value) {
        value = int(index);
        return index < 6000;
    });
    EXPECT_EQ(stopped, 6000u);
    const list& read = chunks;
    EXPECT_EQ(read[999], 7);
    EXPECT_EQ(read[1000], 1000);
    EXPECT_EQ(read[6000], 6000);
    EXPECT_EQ(read[6001], 7);
    EXPECT_EQ(read[3000004], 7);
    EXPECT_EQ(read[3000005], 5);
    // The walk ended long before the run did; a run cut to its end would leave none to count.
    EXPECT_EQ(chunks.run_count(), 1u);
    EXPECT_LE(chunks.chunk_count(), 12u);
}

} // namespace
} // namespace quobit::ui::test
