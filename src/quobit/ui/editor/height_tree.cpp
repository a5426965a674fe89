/*
 * Keeps line heights summed on two levels: a Fenwick tree in each plain chunk, and `sums_` over
 * the chunks. A query descends `sums_` to a chunk and then works inside it, or multiplies where
 * the chunk is a run. A change that stays within a chunk adds its difference to `sums_`, while one
 * that cuts or joins chunks ends in `rebuild_sums`. `chunks_` and `runs_` go index by index, so a
 * place found earlier is stale once the chunks change.
 */
#include "quobit/ui/editor/height_tree.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace quobit::ui {

namespace {

// The lowest set bit, which is also how many entries node `i` sums: 12 (binary 1100) gives 4, so
// node 12 covers entries 9 to 12. Nodes count from 1, as 0 gives 0 and a walk up would not move.
std::size_t lowbit(std::size_t i)
{
    return i & (~i + 1);
}

// The largest power of two not above `n` (> 0): the first step of a descent.
std::size_t top_step(std::size_t n)
{
    std::size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    return step;
}

// ---- one chunk: a Fenwick tree of heights, in place in a vector ----------------

// Plain heights made a tree: each node passes its sum on to its parent.
void build(std::vector<double>& tree)
{
    const std::size_t n = tree.size();
    // Upward order matters: a node has its children's sums before it passes its own on. Heights 1,
    // 2, 3, 4 become 1, 3, 3, 10.
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t parent = i + lowbit(i);
        if (parent <= n)
            tree[parent - 1] += tree[i - 1];
    }
}

// The build undone, from the top down: plain heights again.
void unbuild(std::vector<double>& tree)
{
    const std::size_t n = tree.size();
    // From the last node down, a node still holds its full sum when it is taken from the parent;
    // in the other order too little would be taken away.
    for (std::size_t i = n; i >= 1; --i) {
        const std::size_t parent = i + lowbit(i);
        if (parent <= n)
            tree[parent - 1] -= tree[i - 1];
    }
}

// Sums the first `index` heights, dropping the lowest bit at each step: for 7, nodes 7, 6 and 4.
// An `index` past the end gives the whole sum.
double prefix_of(const std::vector<double>& tree, std::size_t index)
{
    double sum = 0;
    for (std::size_t i = std::min(index, tree.size()); i > 0; i -= lowbit(i))
        sum += tree[i - 1];
    return sum;
}

void add_to(std::vector<double>& tree, std::size_t index, double delta)
{
    for (std::size_t i = index + 1; i <= tree.size(); i += lowbit(i))
        tree[i - 1] += delta;
}

// The longest run of lines from the start whose heights sum to no more than
// `place`: the line after it holds the place; the last line if none does.
std::size_t find_in(const std::vector<double>& tree, double place)
{
    const std::size_t n = tree.size();
    std::size_t count = 0;
    double left = place;
    for (std::size_t step = top_step(n); step > 0; step /= 2) {
        const std::size_t next = count + step;
        if (next <= n && tree[next - 1] <= left) {
            count = next;
            left -= tree[next - 1];
        }
    }
    // `n` must not be 0 here, or `n - 1` would wrap round.
    return std::min(count, n - 1);
}

// The chunk cutter's hooks: a chunk's heights are read plain, and a chunk
// made of plain heights becomes a tree.
constexpr auto open_chunk = [](std::vector<double>& tree) { unbuild(tree); };
constexpr auto close_chunk = [](std::vector<double>& tree) { build(tree); };

} // namespace

// ---- the whole --------------------------------------------------------------

void height_tree::assign(const std::vector<double>& heights)
{
    auto next = heights.begin();
    assign(heights.size(), [&next] { return *next++; });
}

void height_tree::assign(std::size_t count, const std::function<double()>& next)
{
    clear();
    chunk_cutter<double>::replace_chunks(chunks_, 0, 0, count, next, close_chunk);
    // No chunk starts as a run; `rebuild_sums` reads an entry for each chunk, so the list is
    // filled first.
    runs_.assign(chunks_.size(), 0);
    rebuild_sums();
    size_ = count;
}

void height_tree::clear()
{
    chunks_.clear();
    sums_.clear();
    runs_.clear();
    size_ = 0;
}

std::vector<double> height_tree::take()
{
    std::vector<double> all;
    all.reserve(size_);
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        std::vector<double>& chunk = chunks_[c];
        if (runs_[c] > 0) {
            // A run's vector holds one value, which stands for all its lines.
            all.insert(all.end(), runs_[c], chunk.front());
            continue;
        }
        unbuild(chunk);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    clear();
    return all;
}

height_tree::line_place height_tree::locate(std::size_t index) const
{
    // The longest run of chunks from the start with no more than `index`
    // lines: the chunk after it holds the line.
    line_place place;
    std::size_t count = 0;
    for (std::size_t step = top_step(sums_.size()); step > 0; step /= 2) {
        const std::size_t next = count + step;
        if (next <= sums_.size() && place.before.lines + sums_[next - 1].lines <= index) {
            count = next;
            place.before.lines += sums_[next - 1].lines;
            place.before.height += sums_[next - 1].height;
        }
    }
    place.chunk = count;
    place.index = index - place.before.lines;
    return place;
}

double height_tree::at(std::size_t index) const
{
    if (index >= size_)
        return 0;
    const line_place place = locate(index);
    const std::vector<double>& chunk = chunks_[place.chunk];
    if (runs_[place.chunk] > 0)
        return chunk.front();
    return prefix_of(chunk, place.index + 1) - prefix_of(chunk, place.index);
}

void height_tree::set(std::size_t index, double height)
{
    if (index >= size_)
        return;
    line_place place = locate(index);
    if (runs_[place.chunk] > 0) {
        if (chunks_[place.chunk].front() == height)
            return;
        // The line gets a height of its own: its stretch of the run, a
        // chunk of plain heights.
        cut_run(place.chunk, place.index);
        // The cut changes the chunks, so the place found before it no longer holds.
        place = locate(index);
    }
    std::vector<double>& chunk = chunks_[place.chunk];
    const double delta = height - (prefix_of(chunk, place.index + 1) - prefix_of(chunk, place.index));
    add_to(chunk, place.index, delta);
    add_to_chunk(place.chunk, delta, 0);
}

double height_tree::prefix(std::size_t index) const
{
    if (index >= size_)
        return total();
    const line_place place = locate(index);
    if (runs_[place.chunk] > 0)
        return place.before.height + double(place.index) * chunks_[place.chunk].front();
    return place.before.height + prefix_of(chunks_[place.chunk], place.index);
}

double height_tree::total() const
{
    double sum = 0;
    for (std::size_t i = sums_.size(); i > 0; i -= lowbit(i))
        sum += sums_[i - 1].height;
    return sum;
}

std::size_t height_tree::find(double place) const
{
    if (size_ == 0)
        return 0;
    // The chunk first, as a line is found in a chunk; then the line in it.
    std::size_t count = 0;
    chunk_sum before;
    double left = place;
    for (std::size_t step = top_step(sums_.size()); step > 0; step /= 2) {
        const std::size_t next = count + step;
        if (next <= sums_.size() && sums_[next - 1].height <= left) {
            count = next;
            left -= sums_[next - 1].height;
            before.lines += sums_[next - 1].lines;
        }
    }
    // Every chunk fits above the place, so it is at or under the end of the text.
    if (count == chunks_.size())
        return size_ - 1;
    if (const std::size_t run = runs_[count]; run > 0) {
        const double each = chunks_[count].front();
        const double lines = each > 0 && left > 0 ? std::floor(left / each) : 0;
        return before.lines + std::min(run - 1, std::size_t(std::min(lines, double(run))));
    }
    return before.lines + find_in(chunks_[count], left);
}

void height_tree::splice(std::size_t first, std::size_t removed, const std::vector<double>& heights)
{
    auto next = heights.begin();
    splice(first, removed, heights.size(), [&next] { return *next++; });
}

void height_tree::splice(std::size_t first, std::size_t removed, std::size_t count, const std::function<double()>& next)
{
    if (!chunk_cutter<double>::clamp_splice(size_, first, removed, count))
        return;
    // Without a chunk, `chunks_.back()` below would be invalid. `assign` sets `size_` itself,
    // hence the return.
    if (chunks_.empty()) {
        assign(count, next);
        return;
    }
    // Done before a place is looked up, because cutting a run renumbers the chunks.
    cut_runs_around(first, first + removed);
    // The chunks holding the first line and the last line removed, or the
    // line before which the new ones go (the end of the last chunk after
    // the last line).
    const line_place start = first < size_ ? locate(first) : line_place{chunks_.size() - 1, chunks_.back().size(), {}};
    line_place end = start;
    if (removed > 0) {
        end = locate(first + removed - 1);
        ++end.index;
    }
    // `splice_within` refuses before it calls `next`, so `splice_across` still gets the heights
    // from the first one on.
    if (start.chunk != end.chunk || !splice_within(start, end.index, count, next)) {
        chunk_cutter<double>::splice_across(chunks_, start.chunk, start.index, end.chunk, end.index, count, next,
                                            open_chunk, close_chunk);
        chunk_cutter<double>::runs_after_splice(runs_, start.chunk, end.chunk, chunks_.size());
        rebuild_sums();
    }
    // Set last, since `cut_runs_around` above needs the old count.
    size_ = size_ - removed + count;
}

void height_tree::splice_run(std::size_t first, std::size_t removed, std::size_t count, double height)
{
    if (count <= chunk_lines) {
        splice(first, removed, count, [height] { return height; });
        return;
    }
    splice(first, removed, 0, [] { return 0.0; });
    first = std::min(first, size_);
    // The run goes between two chunks: the one holding `first` is cut there.
    const line_place place = first < size_ ? locate(first) : line_place{chunks_.size(), 0, {}};
    chunk_cutter<double>::put_run(chunks_, runs_, place.chunk, place.index, std::vector<double>{height}, count,
                                  [](std::vector<double>& chunk, std::size_t from) {
                                      // A tree node may sum lines on both sides of the cut, so the
                                      // chunk is cut as plain heights and each half is built anew.
                                      unbuild(chunk);
                                      std::vector<double> after(chunk.begin() + std::ptrdiff_t(from), chunk.end());
                                      chunk.resize(from);
                                      build(chunk);
                                      build(after);
                                      return after;
                                  });
    size_ += count;
    rebuild_sums();
}

std::size_t height_tree::run_count() const
{
    return std::size_t(std::count_if(runs_.begin(), runs_.end(), [](std::size_t run) { return run > 0; }));
}

void height_tree::cut_run(std::size_t chunk, std::size_t from)
{
    // A copy, since the cut changes `chunks_` while the lambda still needs the height.
    const double each = chunks_[chunk].front();
    chunk_cutter<double>::cut_run(chunks_, runs_, chunk, from, [each](const chunk_cutter<double>::run_piece& piece) {
        std::vector<double> heights(piece.run ? 1 : piece.count, each);
        // A tree of one height is that height.
        build(heights);
        return heights;
    });
    rebuild_sums();
}

void height_tree::cut_runs_around(std::size_t first, std::size_t end)
{
    const auto where = [this](std::size_t index) {
        const line_place place = locate(index);
        return std::pair{place.chunk, place.index};
    };
    std::size_t chunk = 0;
    std::size_t from = 0;
    // Each `cut_run` rebuilds the sums, so `where` finds the right chunk on the next pass.
    while (chunk_cutter<double>::run_to_cut(runs_, size_, first, end, where, chunk, from))
        cut_run(chunk, from);
}

bool height_tree::splice_within(const line_place& start, std::size_t end, std::size_t count,
                                const std::function<double()>& next)
{
    std::vector<double>& chunk = chunks_[start.chunk];
    const std::size_t removed = end - start.index;
    const std::size_t old_size = chunk.size();
    const std::size_t new_size = old_size - removed + count;
    // Checked before anything is touched, as the caller then goes on with the same chunk and the
    // same `next`.
    if (chunk_cutter<double>::must_cut(old_size, new_size))
        return false;
    // Read while the chunk is still a tree; `prefix_of` gives no sum on plain heights.
    const double old_height = prefix_of(chunk, end) - prefix_of(chunk, start.index);
    unbuild(chunk);
    const auto at = chunk.begin() + std::ptrdiff_t(start.index);
    // `insert` returns the first new entry; with `count` 0 it returns the place itself and the
    // loop below does not run.
    const auto added = chunk.insert(chunk.erase(at, at + std::ptrdiff_t(removed)), count, 0.0);
    double new_height = 0;
    for (auto line = added; line != added + std::ptrdiff_t(count); ++line) {
        *line = next();
        new_height += *line;
    }
    build(chunk);
    // The line difference is signed: a chunk going from 300 lines to 280 passes on -20.
    add_to_chunk(start.chunk, new_height - old_height, std::ptrdiff_t(new_size) - std::ptrdiff_t(old_size));
    return true;
}

void height_tree::add_to_chunk(std::size_t chunk, double height, std::ptrdiff_t lines)
{
    for (std::size_t i = chunk + 1; i <= sums_.size(); i += lowbit(i)) {
        sums_[i - 1].height += height;
        sums_[i - 1].lines = std::size_t(std::ptrdiff_t(sums_[i - 1].lines) + lines);
    }
}

// Gives each chunk's node its own sum, then passes the sums on to the parents as `build` does. A
// run needs no walk over its lines: 1000 of height 20 make 20000.
void height_tree::rebuild_sums()
{
    const std::size_t n = chunks_.size();
    sums_.assign(n, {});
    for (std::size_t i = 0; i < n; ++i)
        sums_[i] = runs_[i] > 0 ? chunk_sum{double(runs_[i]) * chunks_[i].front(), runs_[i]}
                                : chunk_sum{prefix_of(chunks_[i], chunks_[i].size()), chunks_[i].size()};
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t parent = i + lowbit(i);
        if (parent <= n) {
            sums_[parent - 1].height += sums_[i - 1].height;
            sums_[parent - 1].lines += sums_[i - 1].lines;
        }
    }
}

} // namespace quobit::ui
