#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace quobit::ui {

// A list of values held in chunks of at most `max_chunk` values, for a list
// that follows a text's lines: a run of values put in or taken out anywhere
// (`splice`) costs the size of the chunks it falls in and the values given,
// plus, when a chunk has to be split or joined with its neighbour, the
// number of chunks; never the length of the list, and no change reallocates
// or moves the whole list. A value is found by its index in O(log n), by a
// binary search over the chunks' first indexes.
template <class T>
class chunked_list {
public:
    // A chunk's values when it is made from a run of values; it grows up to
    // `max_chunk` before it is split, and shrinks to `min_chunk` before it is
    // joined with a neighbour.
    static constexpr std::size_t chunk_values = 1024;
    static constexpr std::size_t max_chunk = 2 * chunk_values;
    static constexpr std::size_t min_chunk = chunk_values / 4;

    chunked_list() = default;

    void assign(const std::vector<T>& values)
    {
        chunks_.clear();
        starts_.clear();
        size_ = values.size();
        replace_chunks(0, 0, values.begin(), values.end());
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // How many chunks hold the values (for tests of the balance).
    std::size_t chunk_count() const { return chunks_.size(); }

    // The value at `index` < `size()`.
    const T& operator[](std::size_t index) const
    {
        const std::size_t chunk = chunk_of(index);
        return chunks_[chunk][index - starts_[chunk]];
    }
    T& operator[](std::size_t index)
    {
        const std::size_t chunk = chunk_of(index);
        return chunks_[chunk][index - starts_[chunk]];
    }

    // Every value in order, as `f(index, value)`.
    template <class F>
    void for_each(F f)
    {
        std::size_t index = 0;
        for (std::vector<T>& chunk : chunks_)
            for (T& value : chunk)
                f(index++, value);
    }

    // The values in order.
    std::vector<T> values() const
    {
        std::vector<T> all;
        all.reserve(size_);
        for (const std::vector<T>& chunk : chunks_)
            all.insert(all.end(), chunk.begin(), chunk.end());
        return all;
    }

    // Values `first` to `first + removed` give way to `values`.
    void splice(std::size_t first, std::size_t removed, const std::vector<T>& values)
    {
        first = std::min(first, size_);
        removed = std::min(removed, size_ - first);
        if (removed == 0 && values.empty())
            return;
        if (chunks_.empty()) {
            assign(values);
            return;
        }
        // The chunks holding the first value and the last value removed, or
        // the value before which the new ones go (the end of the last chunk
        // after the last value).
        const std::size_t start = first < size_ ? chunk_of(first) : chunks_.size() - 1;
        const std::size_t end = removed > 0 ? chunk_of(first + removed - 1) : start;
        if (start != end || !splice_within(start, first - starts_[start], removed, values))
            splice_across(start, first - starts_[start], end, first + removed - starts_[end], values);
    }

private:
    // A splice within chunk `chunk`, from its value `index` on, when the
    // chunk stays within its bounds; false (nothing done) when it would not.
    bool splice_within(std::size_t chunk, std::size_t index, std::size_t removed, const std::vector<T>& values)
    {
        std::vector<T>& held = chunks_[chunk];
        const std::size_t old_size = held.size();
        const std::size_t new_size = old_size - removed + values.size();
        // A chunk emptied, grown past its bound or shrunk under it is cut
        // anew.
        if (new_size < 1 || new_size > max_chunk || (new_size < min_chunk && new_size < old_size))
            return false;
        const auto at = held.begin() + std::ptrdiff_t(index);
        held.insert(held.erase(at, at + std::ptrdiff_t(removed)), values.begin(), values.end());
        // Only the first indexes of the chunks after it move.
        for (std::size_t c = chunk + 1; c < starts_.size(); ++c)
            starts_[c] = starts_[c] - removed + values.size();
        size_ = size_ - removed + values.size();
        return true;
    }

    // A splice from value `start_index` of chunk `start` to value `end_index`
    // (exclusive) of chunk `end`: those chunks are cut anew, joined with a
    // neighbour when too few values are left.
    void splice_across(std::size_t start, std::size_t start_index, std::size_t end, std::size_t end_index,
                       const std::vector<T>& values)
    {
        const std::vector<T>& first = chunks_[start];
        std::vector<T> run(first.begin(), first.begin() + std::ptrdiff_t(start_index));
        run.insert(run.end(), values.begin(), values.end());
        const std::vector<T>& last = chunks_[end];
        run.insert(run.end(), last.begin() + std::ptrdiff_t(end_index), last.end());
        // Too few values for a chunk of their own: with a neighbour's.
        if (!run.empty() && run.size() < min_chunk) {
            if (end + 1 < chunks_.size()) {
                const std::vector<T>& next = chunks_[++end];
                run.insert(run.end(), next.begin(), next.end());
            } else if (start > 0) {
                const std::vector<T>& previous = chunks_[--start];
                run.insert(run.begin(), previous.begin(), previous.end());
            }
        }
        std::size_t old_values = 0;
        for (std::size_t c = start; c <= end; ++c)
            old_values += chunks_[c].size();
        size_ = size_ - old_values + run.size();
        replace_chunks(start, end + 1, run.begin(), run.end());
    }

    // The chunk holding the value at `index` < `size()`: the last whose first
    // index is not past it.
    std::size_t chunk_of(std::size_t index) const
    {
        return std::size_t(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
    }

    // Chunks `first` to `last` (exclusive) give way to the values of
    // [from, to), cut into chunks of nearly equal size, none above
    // `chunk_values`.
    template <class Iterator>
    void replace_chunks(std::size_t first, std::size_t last, Iterator from, Iterator to)
    {
        const auto n = std::size_t(std::distance(from, to));
        const std::size_t count = (n + chunk_values - 1) / chunk_values;
        std::vector<std::vector<T>> made;
        made.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            made.emplace_back(from + std::ptrdiff_t(n * i / count), from + std::ptrdiff_t(n * (i + 1) / count));
        const auto at = chunks_.begin() + std::ptrdiff_t(first);
        chunks_.insert(chunks_.erase(at, chunks_.begin() + std::ptrdiff_t(last)), std::make_move_iterator(made.begin()),
                       std::make_move_iterator(made.end()));
        starts_.resize(chunks_.size());
        std::size_t start = 0;
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            starts_[c] = start;
            start += chunks_[c].size();
        }
    }

    std::vector<std::vector<T>> chunks_;
    // The index of each chunk's first value.
    std::vector<std::size_t> starts_;
    std::size_t size_ = 0;
};

} // namespace quobit::ui
