#pragma once

// Checks shared by the lists held in chunks (`chunked_list`, `height_tree`),
// which cut their chunks alike: each list against a plain vector of the same
// values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quobit::ui::test {

// The chunks hold between `min_chunk` and `max_chunk` values but for a list
// too short for one.
template <class List>
void expect_balanced(const List& list, const std::string& what)
{
    if (list.empty()) {
        EXPECT_EQ(list.chunk_count(), 0u) << what;
        return;
    }
    EXPECT_GE(list.chunk_count(), (list.size() + List::max_chunk - 1) / List::max_chunk) << what;
    EXPECT_LE(list.chunk_count(), list.size() / List::min_chunk + 1) << what;
}

// Runs of values removed, then put back: the list holds what the plain one
// holds, in balanced chunks, both times. `make(n)` gives `n` values;
// `same(list, values, what)` compares the two.
template <class List, class Value, class Same>
void expect_runs_removed_and_put_back(const std::function<std::vector<Value>(std::size_t)>& make, Same same)
{
    struct row {
        const char* what;
        std::size_t first;
        std::size_t removed;
    };
    const std::vector<row> table = {
        {"all at once", 0, 50000},
        {"all but the first", 1, 50000},
        {"all but the last", 0, 49999},
        {"one chunk's worth in the middle", 20000, List::max_chunk / 2},
        {"all but a few of the last chunk", 48985, 1015},
        {"past the end", 49990, 1000},
    };
    for (const row& r : table) {
        List list;
        std::vector<Value> values = make(50000);
        list.assign(values);
        list.splice(r.first, r.removed, {});
        const std::size_t removed = std::min(r.removed, values.size() - r.first);
        const auto from = values.begin() + std::ptrdiff_t(r.first);
        const std::vector<Value> taken(from, from + std::ptrdiff_t(removed));
        values.erase(from, from + std::ptrdiff_t(removed));
        same(list, values, r.what);
        expect_balanced(list, r.what);
        // Undone.
        list.splice(r.first, 0, taken);
        values.insert(values.begin() + std::ptrdiff_t(r.first), taken.begin(), taken.end());
        same(list, values, r.what);
        expect_balanced(list, r.what);
    }
}

// Values removed one at a time from the start, the middle, the end and
// anywhere: a chunk that has lost most of its values is joined with its
// neighbour, so the chunks stay as few as in a balanced list.
template <class List, class Value, class Same>
void expect_values_removed_one_at_a_time_to_stay_balanced(const std::function<std::vector<Value>(std::size_t)>& make,
                                                          Same same)
{
    struct row {
        const char* what;
        std::function<std::size_t(std::size_t size)> at;
    };
    std::mt19937 random(7);
    const std::vector<row> table = {
        {"from the start", [](std::size_t) { return std::size_t(0); }},
        {"from the middle", [](std::size_t size) { return size / 2; }},
        {"from the end", [](std::size_t size) { return size - 1; }},
        {"anywhere", [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); }},
    };
    for (const row& r : table) {
        List list;
        std::vector<Value> values = make(30000);
        list.assign(values);
        while (values.size() > 1000) {
            const std::size_t at = r.at(values.size());
            list.splice(at, 1, {});
            values.erase(values.begin() + std::ptrdiff_t(at));
        }
        expect_balanced(list, r.what);
        same(list, values, r.what);
    }
}

} // namespace quobit::ui::test
