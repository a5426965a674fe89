#pragma once

// Which lines of a text hold a block that a snapshot may read, as runs of
// line numbers, so that marking every line of a text of millions of lines
// shared costs one run, not a mark a line.
//
// A snapshot shares all the lines at once; from then on a line that is
// changed stops being shared, new lines never are, and lines that go take
// their marks with them. Each of these costs the number of runs, which grows
// only with the edits made while a snapshot is read.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tmvc::detail {

class shared_line_runs {
public:
    bool empty() const { return runs_.empty(); }
    void clear() { runs_.clear(); }

    // Lines `[0, count)` are shared, and no other.
    void share_all(std::size_t count)
    {
        runs_.clear();
        if (count)
            runs_.push_back({0, count});
    }

    bool contains(std::size_t line) const
    {
        const auto run = run_after(line);
        return run != runs_.begin() && line < std::prev(run)->last;
    }

    // Line `line` is shared no more.
    void remove(std::size_t line)
    {
        auto run = run_after(line);
        if (run == runs_.begin() || line >= std::prev(run)->last)
            return;
        --run;
        const std::size_t last = run->last;
        run->last = line;
        if (line + 1 < last)
            run = runs_.insert(std::next(run), {line + 1, last}) - 1;
        if (run->first == run->last)
            runs_.erase(run);
    }

    // `count` lines that no snapshot reads come before line `at`; the lines
    // from `at` on move down by `count`.
    void open(std::size_t at, std::size_t count)
    {
        if (count == 0)
            return;
        for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
            if (run->last <= at)
                break;
            if (run->first >= at) {
                run->first += count;
                run->last += count;
                continue;
            }
            // The run holds `at`: it is cut there.
            const run_type after{at + count, run->last + count};
            run->last = at;
            runs_.insert(run.base(), after);
            break;
        }
    }

    // Lines `[from, to)` go; those after them move up.
    void close(std::size_t from, std::size_t to)
    {
        if (from >= to)
            return;
        const std::size_t count = to - from;
        std::vector<run_type> kept;
        kept.reserve(runs_.size());
        for (const run_type& run : runs_) {
            if (run.first < from)
                add(kept, {run.first, std::min(run.last, from)});
            if (run.last > to)
                add(kept, {std::max(run.first, to) - count, run.last - count});
        }
        runs_.swap(kept);
    }

private:
    struct run_type {
        std::size_t first;
        std::size_t last; // past the run's last line
    };

    // The first run that starts after `line`.
    std::vector<run_type>::iterator run_after(std::size_t line)
    {
        return std::upper_bound(runs_.begin(), runs_.end(), line,
                                [](std::size_t l, const run_type& run) { return l < run.first; });
    }
    std::vector<run_type>::const_iterator run_after(std::size_t line) const
    {
        return std::upper_bound(runs_.begin(), runs_.end(), line,
                                [](std::size_t l, const run_type& run) { return l < run.first; });
    }

    static void add(std::vector<run_type>& runs, const run_type& run)
    {
        if (run.first == run.last)
            return;
        if (!runs.empty() && runs.back().last == run.first)
            runs.back().last = run.last;
        else
            runs.push_back(run);
    }

    // Disjoint, none empty, in order.
    std::vector<run_type> runs_;
};

} // namespace tmvc::detail
