#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace quobit::ui {

// How a list held in chunks of values (`chunked_list`, `height_tree`) cuts
// them: a chunk is made with at most `chunk_size` values, grows up to
// `max_chunk` before it is split, and shrinks to `min_chunk` before it is
// joined with a neighbour. So a splice costs the size of the chunks it falls
// in and the values given, never the length of the list.
//
// A list keeps its own index over the chunks (first indexes, sums) and its
// size, and brings them up to date once its chunks are cut. A list whose
// chunks hold their values in another form than one after the other (a
// Fenwick tree in place, say) gives two hooks: `open(chunk)` makes a chunk
// plain values before they are read, `close(chunk)` gives a chunk just made
// of plain values the list's form.
template <class T>
class chunk_cutter {
public:
    using chunk = std::vector<T>;

    static constexpr std::size_t chunk_size = 1024;
    static constexpr std::size_t max_chunk = 2 * chunk_size;
    static constexpr std::size_t min_chunk = chunk_size / 4;

    // The hook for chunks of plain values: nothing to do.
    struct as_is {
        void operator()(chunk&) const {}
    };

    // A splice of `removed` values from `first` on, `count` values in their
    // place, in a list of `size` values: `first` and `removed` are brought
    // within the list. False when the splice changes nothing.
    static bool clamp_splice(std::size_t size, std::size_t& first, std::size_t& removed, std::size_t count)
    {
        first = std::min(first, size);
        removed = std::min(removed, size - first);
        return removed > 0 || count > 0;
    }

    // Whether a chunk of `old_size` values that would hold `new_size` after
    // a splice within it must be cut anew instead: emptied, grown past its
    // bound or shrunk under it.
    static bool must_cut(std::size_t old_size, std::size_t new_size)
    {
        return new_size < 1 || new_size > max_chunk || (new_size < min_chunk && new_size < old_size);
    }

    // Values `start_index` of chunk `start` to `end_index` (exclusive) of
    // chunk `end` give way to `count` values, `next()` giving each in order:
    // those chunks are cut anew, joined with a neighbour when too few values
    // are left. The list holds `count` values more and the removed ones
    // fewer, as after a splice within a chunk.
    template <class Next, class Open = as_is, class Close = as_is>
    static void splice_across(std::vector<chunk>& chunks, std::size_t start, std::size_t start_index, std::size_t end,
                              std::size_t end_index, std::size_t count, Next& next, Open open = {}, Close close = {})
    {
        std::size_t first_chunk = start;
        std::size_t last_chunk = end;
        const std::size_t values = start_index + count + (chunks[end].size() - end_index);
        if (values > 0 && values < min_chunk) {
            if (last_chunk + 1 < chunks.size())
                ++last_chunk;
            else if (first_chunk > 0)
                --first_chunk;
        }
        // Only the chunks with values kept are opened, each once: those
        // between `start` and `end` go whole.
        for (std::size_t c = first_chunk; c <= start; ++c)
            open(chunks[c]);
        for (std::size_t c = std::max(end, start + 1); c <= last_chunk; ++c)
            open(chunks[c]);
        // The old values are read from their chunks, which are still there,
        // and the new ones from `next` between them: no copy of the run is
        // made.
        std::vector<std::pair<const T*, const T*>> runs;
        std::size_t made = count;
        const auto keep = [&](std::size_t c, std::size_t from, std::size_t to) {
            runs.emplace_back(chunks[c].data() + from, chunks[c].data() + to);
            made += to - from;
        };
        for (std::size_t c = first_chunk; c < start; ++c)
            keep(c, 0, chunks[c].size());
        keep(start, 0, start_index);
        const std::size_t before = runs.size();
        keep(end, end_index, chunks[end].size());
        for (std::size_t c = end + 1; c <= last_chunk; ++c)
            keep(c, 0, chunks[c].size());
        std::size_t at = 0;
        std::size_t generated = 0;
        const auto read = [&]() -> T {
            for (;; ++at) {
                if (at == before && generated < count) {
                    ++generated;
                    return next();
                }
                if (runs[at].first != runs[at].second)
                    return *runs[at].first++;
            }
        };
        replace_chunks(chunks, first_chunk, last_chunk + 1, made, read, close);
    }

    // Chunks `first` to `last` (exclusive) give way to `count` values,
    // `next()` giving each in order, cut into chunks of nearly equal size,
    // none above `chunk_size`.
    template <class Next, class Close = as_is>
    static void replace_chunks(std::vector<chunk>& chunks, std::size_t first, std::size_t last, std::size_t count,
                               Next& next, Close close = {})
    {
        const std::size_t new_chunks = (count + chunk_size - 1) / chunk_size;
        std::vector<chunk> made(new_chunks);
        for (std::size_t i = 0; i < new_chunks; ++i) {
            const std::size_t n = count * (i + 1) / new_chunks - count * i / new_chunks;
            made[i].reserve(n);
            for (std::size_t k = 0; k < n; ++k)
                made[i].push_back(next());
            close(made[i]);
        }
        const auto at = chunks.begin() + std::ptrdiff_t(first);
        chunks.insert(chunks.erase(at, chunks.begin() + std::ptrdiff_t(last)), std::make_move_iterator(made.begin()),
                      std::make_move_iterator(made.end()));
    }

    // ---- runs: chunks that hold one value standing for many ------------------
    //
    // A list may hold a run of values alike as a chunk of one value, its
    // length kept beside the chunks (`runs`, 0 for a chunk of plain
    // values). The cutter itself reads plain chunks only: a list cuts the
    // runs a splice reaches first.

    // A stretch of a run after a cut: how many values, and whether they
    // stay a run.
    struct run_piece {
        std::size_t count;
        bool run;
    };

    // Run `at` (of `runs[at]` values) cut so that its value `from` and up
    // to a chunk's worth after it stand in a chunk of plain values, between
    // what is left of the run before and after them (a stretch too short to
    // be worth a run becomes plain values too); `make(piece)` makes the
    // chunk of a piece: its one value for a run, else its values.
    template <class Make>
    static void cut_run(std::vector<chunk>& chunks, std::vector<std::size_t>& runs, std::size_t at, std::size_t from,
                        Make make)
    {
        const std::size_t run = runs[at];
        const std::size_t own = std::min(chunk_size, run - from);
        std::vector<chunk> pieces;
        std::vector<std::size_t> piece_runs;
        const auto add = [&](std::size_t count, bool may_run) {
            if (count == 0)
                return;
            const run_piece piece{count, may_run && count > chunk_size};
            pieces.push_back(make(piece));
            piece_runs.push_back(piece.run ? count : 0);
        };
        add(from, true);
        add(own, false);
        add(run - from - own, true);
        const auto place = std::ptrdiff_t(at);
        chunks.erase(chunks.begin() + place);
        chunks.insert(chunks.begin() + place, std::make_move_iterator(pieces.begin()),
                      std::make_move_iterator(pieces.end()));
        runs.erase(runs.begin() + place);
        runs.insert(runs.begin() + place, piece_runs.begin(), piece_runs.end());
    }

    // The next run to cut so that a splice of values `first` to `end`
    // (exclusive; the last value when `first` is `size`) reads and cuts
    // plain chunks only: the chunks holding its first and last value and
    // those beside them. `where(index)` gives a value's chunk and its index
    // there. False when none is left to cut.
    template <class Where>
    static bool run_to_cut(const std::vector<std::size_t>& runs, std::size_t size, std::size_t first, std::size_t end,
                           Where where, std::size_t& chunk, std::size_t& from)
    {
        if (size == 0)
            return false;
        const auto [start, start_at] = where(std::min(first, size - 1));
        const auto [last, last_at] = where(std::min(std::max(end, first + 1) - 1, size - 1));
        if (runs[start] > 0) {
            chunk = start;
            from = start_at;
        } else if (runs[last] > 0) {
            chunk = last;
            from = last_at;
        } else if (start > 0 && runs[start - 1] > 0) {
            chunk = start - 1;
            from = runs[chunk] - std::min(runs[chunk], chunk_size);
        } else if (last + 1 < runs.size() && runs[last + 1] > 0) {
            chunk = last + 1;
            from = 0;
        } else {
            return false;
        }
        return true;
    }

    // A run of `count` values, `run` holding the value once, put before value
    // `index` of chunk `at` (`at` the number of chunks: after the last): a
    // chunk that holds values before it is cut there, a run into two runs,
    // a chunk of plain values by `split(chunk, index)`, which leaves the
    // values before `index` in it and gives those from there on.
    template <class Split>
    static void put_run(std::vector<chunk>& chunks, std::vector<std::size_t>& runs, std::size_t at, std::size_t index,
                        chunk run, std::size_t count, Split split)
    {
        if (index > 0) {
            chunk after;
            std::size_t after_run = 0;
            if (runs[at] > 0) {
                after.push_back(chunks[at].front());
                after_run = runs[at] - index;
                runs[at] = index;
            } else {
                after = split(chunks[at], index);
            }
            chunks.insert(chunks.begin() + std::ptrdiff_t(at + 1), std::move(after));
            runs.insert(runs.begin() + std::ptrdiff_t(at + 1), after_run);
            ++at;
        }
        chunks.insert(chunks.begin() + std::ptrdiff_t(at), std::move(run));
        runs.insert(runs.begin() + std::ptrdiff_t(at), count);
    }

    // The runs after `splice_across` from chunk `start` to chunk `end`
    // (those beside them plain), which left `chunk_count` chunks: the ones
    // it made are plain, the runs between the two went whole, those further
    // out stay as they were.
    static void runs_after_splice(std::vector<std::size_t>& runs, std::size_t start, std::size_t end,
                                  std::size_t chunk_count)
    {
        const std::size_t kept_before = start > 0 ? start - 1 : 0;
        const std::size_t kept_after = runs.size() - std::min(runs.size(), end + 2);
        std::vector<std::size_t> after(chunk_count, 0);
        std::copy(runs.begin(), runs.begin() + std::ptrdiff_t(kept_before), after.begin());
        std::copy(runs.end() - std::ptrdiff_t(kept_after), runs.end(), after.end() - std::ptrdiff_t(kept_after));
        runs = std::move(after);
    }
};

} // namespace quobit::ui
