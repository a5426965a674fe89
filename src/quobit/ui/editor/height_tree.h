#pragma once

#include "quobit/ui/editor/chunk_cutter.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace quobit::ui {

// The heights of a text's lines, one entry per line: the sum of the heights
// above a line (its place), a new height of one line and the line at a given
// place each take O(log n), so a text of millions of lines is placed without
// a walk over it.
//
// The lines are held in chunks of at most `max_chunk` lines, each a Fenwick
// tree (binary indexed tree) of its own lines' heights, and a Fenwick tree
// over the chunks holds each chunk's total height and number of lines. So
// new or removed lines (`splice`) cost the size of the chunks they fall in
// and the lines given, plus, when a chunk has to be split or joined with its
// neighbour, the number of chunks: never the length of the text, and no
// change reallocates or walks the whole list.
//
// Heights are whole pixels held as doubles: sums stay exact far past any
// place a text reaches, in whatever order they are added.
//
// Millions of lines given one height at once (`splice_run`: the lines of a
// paste or an Undo of megabytes, estimated alike until they are measured)
// are held as one run, a chunk that holds its height once: they cost a step
// per chunk, not one per line. A run is cut where a line of it gets a height
// of its own or a splice reaches it, into a chunk of those lines' own
// heights and the runs before and after it.
class height_tree {
public:
    static constexpr std::size_t chunk_lines = chunk_cutter<double>::chunk_size;
    static constexpr std::size_t max_chunk = chunk_cutter<double>::max_chunk;
    static constexpr std::size_t min_chunk = chunk_cutter<double>::min_chunk;

    height_tree() = default;

    // The heights of `heights`, in that order.
    void assign(const std::vector<double>& heights);
    // The heights of `count` lines, `next()` giving each in order: no list
    // of them all is held besides the tree.
    void assign(std::size_t count, const std::function<double()>& next);
    void clear();
    // The heights in order (the tree is left empty).
    std::vector<double> take();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // How many chunks hold the lines (for tests of the balance).
    std::size_t chunk_count() const { return chunks_.size(); }

    // The height of line `index` (0 past the last line).
    double at(std::size_t index) const;
    // A new height for line `index`; nothing past the last line.
    void set(std::size_t index, double height);
    // The sum of the heights of the lines before `index` (0 for the first,
    // the total for `size()` and past it).
    double prefix(std::size_t index) const;
    double total() const;
    // The line at `place`: the last whose prefix is not past it; 0 above the
    // first line, the last line under the last. Heights must be positive.
    std::size_t find(double place) const;

    // Lines `first` to `first + removed` give way to `heights`.
    void splice(std::size_t first, std::size_t removed, const std::vector<double>& heights);
    // The same with `count` lines, `next()` giving each height in order.
    void splice(std::size_t first, std::size_t removed, std::size_t count, const std::function<double()>& next);
    // The same with `count` lines of `height` each, held as a run.
    void splice_run(std::size_t first, std::size_t removed, std::size_t count, double height);
    // How many chunks are runs (for tests).
    std::size_t run_count() const;

private:
    // A chunk's total height and number of lines, or, in the tree over the
    // chunks, the sums of a run of chunks'.
    struct chunk_sum {
        double height = 0;
        std::size_t lines = 0;
    };
    // Where a line is: its chunk, its index there, and the sums of the
    // chunks before that one.
    struct line_place {
        std::size_t chunk = 0;
        std::size_t index = 0;
        chunk_sum before;
    };

    // The place of line `index` < `size()`.
    line_place locate(std::size_t index) const;
    // The lines of run `chunk` from its line `from` on, up to a chunk's
    // worth, made a chunk of their own heights, between what is left of the
    // run before and after them.
    void cut_run(std::size_t chunk, std::size_t from);
    // Cuts the runs that hold lines `first` to `end` (exclusive; the last
    // line when `first` is `size()`) and the chunks beside them, so that a
    // splice of those lines reads and cuts plain chunks only.
    void cut_runs_around(std::size_t first, std::size_t end);
    // A splice of the lines from `start` to `end` in its chunk, when the
    // chunk stays within its bounds; false (nothing done) when it would not.
    bool splice_within(const line_place& start, std::size_t end, std::size_t count,
                       const std::function<double()>& next);
    void add_to_chunk(std::size_t chunk, double height, std::ptrdiff_t lines);
    void rebuild_sums();

    // Each chunk: a Fenwick tree of its lines' heights (`tree[i - 1]` holds
    // the sum of the heights of lines (i - lowbit(i), i]).
    std::vector<std::vector<double>> chunks_;
    // A Fenwick tree of the chunks' sums, in the same form.
    std::vector<chunk_sum> sums_;
    // Each chunk's lines where it is a run (its one value the height of
    // each), else 0.
    std::vector<std::size_t> runs_;
    std::size_t size_ = 0;
};

} // namespace quobit::ui
