#pragma once

#include "quobit/ui/editor/chunk_cutter.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace quobit::ui {

// A list of values held in chunks of at most `max_chunk` values, for a list
// that follows a text's lines: a run of values put in or taken out anywhere
// (`splice`) costs the size of the chunks it falls in, the values given and
// a step per chunk (their first indexes move); never the length of the
// list, and no change reallocates or moves the whole list. A value is found
// by its index in O(log n), by a binary search over the chunks' first
// indexes.
//
// Millions of values alike given at once (`splice_run`) are held as one
// run, a chunk that holds the value once: they cost a step per chunk, not
// one per value. A run is cut where a value of it is written (`operator[]`
// on a list that may be written, `for_each`, `for_each_from`) or a splice
// reaches it, into a chunk of those values and the runs before and after.
template <class T>
class chunked_list {
public:
    static constexpr std::size_t chunk_values = chunk_cutter<T>::chunk_size;
    static constexpr std::size_t max_chunk = chunk_cutter<T>::max_chunk;
    static constexpr std::size_t min_chunk = chunk_cutter<T>::min_chunk;

    chunked_list() = default;

    void assign(const std::vector<T>& values)
    {
        auto next = values.begin();
        assign(values.size(), [&next] { return *next++; });
    }
    // `count` values, `next()` giving each in order: no list of them all is
    // held besides the chunks.
    template <class Next>
    void assign(std::size_t count, Next next)
    {
        chunks_.clear();
        chunk_cutter<T>::replace_chunks(chunks_, 0, 0, count, next);
        runs_.assign(chunks_.size(), 0);
        rebuild_starts();
        size_ = count;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // How many chunks hold the values (for tests of the balance).
    std::size_t chunk_count() const { return chunks_.size(); }

    // How many chunks are runs (for tests).
    std::size_t run_count() const
    {
        return std::size_t(std::count_if(runs_.begin(), runs_.end(), [](std::size_t run) { return run > 0; }));
    }

    // The value at `index` < `size()`.
    const T& operator[](std::size_t index) const
    {
        const std::size_t chunk = chunk_of(index);
        return chunks_[chunk][runs_[chunk] > 0 ? 0 : index - starts_[chunk]];
    }
    const T& value(std::size_t index) const { return (*this)[index]; }
    // The same, to be written: a run holding it is cut.
    T& operator[](std::size_t index)
    {
        std::size_t chunk = chunk_of(index);
        if (runs_[chunk] > 0) {
            cut_run(chunk, index - starts_[chunk]);
            chunk = chunk_of(index);
        }
        return chunks_[chunk][index - starts_[chunk]];
    }

    // The values in order, read one after the other.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const T& operator*() const { return list_->chunks_[chunk_][list_->runs_[chunk_] > 0 ? 0 : index_]; }
        const T* operator->() const { return &**this; }
        const_iterator& operator++()
        {
            // No chunk is empty: past a chunk's last value is the next
            // chunk's first.
            if (++index_ == list_->values_of(chunk_)) {
                ++chunk_;
                index_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return chunk_ == other.chunk_ && index_ == other.index_; }

    private:
        friend class chunked_list;
        const_iterator(const chunked_list* list, std::size_t chunk, std::size_t index)
            : list_(list), chunk_(chunk), index_(index)
        {}

        const chunked_list* list_ = nullptr;
        std::size_t chunk_ = 0;
        std::size_t index_ = 0;
    };

    const_iterator begin() const { return const_iterator(this, 0, 0); }
    // The values from `index` (<= `size()`) on.
    const_iterator from(std::size_t index) const
    {
        if (index >= size_)
            return end();
        const std::size_t chunk = chunk_of(index);
        return const_iterator(this, chunk, index - starts_[chunk]);
    }
    const_iterator end() const { return const_iterator(this, chunks_.size(), 0); }

    // Every value in order, as `f(index, value)`.
    template <class F>
    void for_each(F f)
    {
        for_each_from(0, [&](std::size_t index, T& value) {
            f(index, value);
            return true;
        });
    }

    // Every run of values alike in order, as `f(first, count, value)`: a
    // value of a chunk of plain values as a run of one. A change of `value`
    // is a change of the whole run.
    template <class F>
    void for_each_run(F f)
    {
        for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
            if (runs_[chunk] > 0) {
                f(starts_[chunk], runs_[chunk], chunks_[chunk].front());
                continue;
            }
            for (std::size_t i = 0; i < chunks_[chunk].size(); ++i)
                f(starts_[chunk] + i, std::size_t(1), chunks_[chunk][i]);
        }
    }

    // The values from `first` on in order, as `f(index, value)`, until `f`
    // returns false; the index where it stopped, or `size()`.
    template <class F>
    std::size_t for_each_from(std::size_t first, F f)
    {
        if (first >= size_)
            return size_;
        std::size_t index = first;
        for (std::size_t chunk = chunk_of(first); chunk < chunks_.size(); ++chunk) {
            // A run is cut as the walk reaches it, a chunk's worth at a
            // time.
            if (runs_[chunk] > 0)
                cut_run(chunk, index - starts_[chunk]);
            chunk = chunk_of(index);
            for (std::size_t i = index - starts_[chunk]; i < chunks_[chunk].size(); ++i, ++index)
                if (!f(index, chunks_[chunk][i]))
                    return index;
        }
        return size_;
    }

    // The values in order.
    std::vector<T> values() const { return std::vector<T>(begin(), end()); }

    // Values `first` to `first + removed` give way to `values`.
    void splice(std::size_t first, std::size_t removed, const std::vector<T>& values)
    {
        auto next = values.begin();
        splice(first, removed, values.size(), [&next] { return *next++; });
    }
    // The same with `count` values, `next()` giving each in order.
    template <class Next>
    void splice(std::size_t first, std::size_t removed, std::size_t count, Next next)
    {
        if (!chunk_cutter<T>::clamp_splice(size_, first, removed, count))
            return;
        if (chunks_.empty()) {
            assign(count, next);
            return;
        }
        cut_runs_around(first, first + removed);
        // The chunks holding the first value and the last value removed, or
        // the value before which the new ones go (the end of the last chunk
        // after the last value).
        const std::size_t start = first < size_ ? chunk_of(first) : chunks_.size() - 1;
        const std::size_t end = removed > 0 ? chunk_of(first + removed - 1) : start;
        if (start != end || !splice_within(start, first - starts_[start], removed, count, next)) {
            chunk_cutter<T>::splice_across(chunks_, start, first - starts_[start], end, first + removed - starts_[end],
                                           count, next);
            chunk_cutter<T>::runs_after_splice(runs_, start, end, chunks_.size());
            rebuild_starts();
        }
        size_ = size_ - removed + count;
    }

    // The same with `count` values alike, held as a run.
    void splice_run(std::size_t first, std::size_t removed, std::size_t count, const T& value)
    {
        if (count <= chunk_values) {
            splice(first, removed, count, [&value] { return value; });
            return;
        }
        splice(first, removed, 0, [&value] { return value; });
        first = std::min(first, size_);
        // The run goes between two chunks: the one holding `first` is cut
        // there.
        const std::size_t at = first < size_ ? chunk_of(first) : chunks_.size();
        const std::size_t index = first < size_ ? first - starts_[at] : 0;
        chunk_cutter<T>::put_run(chunks_, runs_, at, index, std::vector<T>{value}, count,
                                 [](std::vector<T>& chunk, std::size_t from) {
                                     std::vector<T> after(chunk.begin() + std::ptrdiff_t(from), chunk.end());
                                     chunk.resize(from);
                                     return after;
                                 });
        size_ += count;
        rebuild_starts();
    }

private:
    // A splice within chunk `chunk`, from its value `index` on, when the
    // chunk stays within its bounds; false (nothing done) when it would not.
    template <class Next>
    bool splice_within(std::size_t chunk, std::size_t index, std::size_t removed, std::size_t count, Next& next)
    {
        std::vector<T>& held = chunks_[chunk];
        const std::size_t old_size = held.size();
        if (chunk_cutter<T>::must_cut(old_size, old_size - removed + count))
            return false;
        const auto at = held.begin() + std::ptrdiff_t(index);
        const auto added = held.insert(held.erase(at, at + std::ptrdiff_t(removed)), count, T{});
        for (auto value = added; value != added + std::ptrdiff_t(count); ++value)
            *value = next();
        // Only the first indexes of the chunks after it move.
        for (std::size_t c = chunk + 1; c < starts_.size(); ++c)
            starts_[c] = starts_[c] - removed + count;
        return true;
    }

    std::size_t values_of(std::size_t chunk) const { return runs_[chunk] > 0 ? runs_[chunk] : chunks_[chunk].size(); }

    // The values of run `chunk` from its value `from` on, up to a chunk's
    // worth, made a chunk of their own, between what is left of the run
    // before and after them.
    void cut_run(std::size_t chunk, std::size_t from)
    {
        const T value = chunks_[chunk].front();
        chunk_cutter<T>::cut_run(chunks_, runs_, chunk, from,
                                 [&value](const typename chunk_cutter<T>::run_piece& piece) {
                                     return std::vector<T>(piece.run ? 1 : piece.count, value);
                                 });
        rebuild_starts();
    }

    // Cuts the runs that a splice of values `first` to `end` (exclusive)
    // reaches (see `chunk_cutter::run_to_cut`).
    void cut_runs_around(std::size_t first, std::size_t end)
    {
        const auto where = [this](std::size_t index) {
            const std::size_t chunk = chunk_of(index);
            return std::pair{chunk, index - starts_[chunk]};
        };
        std::size_t chunk = 0;
        std::size_t from = 0;
        while (chunk_cutter<T>::run_to_cut(runs_, size_, first, end, where, chunk, from))
            cut_run(chunk, from);
    }

    // The chunk holding the value at `index` < `size()`: the last whose first
    // index is not past it.
    std::size_t chunk_of(std::size_t index) const
    {
        return std::size_t(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
    }

    // Each chunk's first index, after its chunks were cut anew: a step per
    // chunk.
    void rebuild_starts()
    {
        starts_.resize(chunks_.size());
        std::size_t start = 0;
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            starts_[c] = start;
            start += values_of(c);
        }
    }

    std::vector<std::vector<T>> chunks_;
    // The index of each chunk's first value.
    std::vector<std::size_t> starts_;
    // Each chunk's values where it is a run (its one value standing for
    // them all), else 0.
    std::vector<std::size_t> runs_;
    std::size_t size_ = 0;
};

} // namespace quobit::ui
