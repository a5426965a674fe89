#pragma once

#include "quobit/ui/editor/chunk_cutter.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace quobit::ui {

// A list of values held in chunks of at most `max_chunk` values, for a list
// that follows a text's lines: a run of values put in or taken out anywhere
// (`splice`) costs the size of the chunks it falls in, the values given and
// a step per chunk (their first indexes move); never the length of the
// list, and no change reallocates or moves the whole list. A value is found
// by its index in O(log n), by a binary search over the chunks' first
// indexes.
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
        rebuild_starts();
        size_ = count;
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

    // The values in order, read one after the other.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const T& operator*() const { return (*chunks_)[chunk_][index_]; }
        const T* operator->() const { return &**this; }
        const_iterator& operator++()
        {
            // No chunk is empty: past a chunk's last value is the next
            // chunk's first.
            if (++index_ == (*chunks_)[chunk_].size()) {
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
        const_iterator(const std::vector<std::vector<T>>* chunks, std::size_t chunk, std::size_t index)
            : chunks_(chunks), chunk_(chunk), index_(index)
        {}

        const std::vector<std::vector<T>>* chunks_ = nullptr;
        std::size_t chunk_ = 0;
        std::size_t index_ = 0;
    };

    const_iterator begin() const { return const_iterator(&chunks_, 0, 0); }
    // The values from `index` (<= `size()`) on.
    const_iterator from(std::size_t index) const
    {
        if (index >= size_)
            return end();
        const std::size_t chunk = chunk_of(index);
        return const_iterator(&chunks_, chunk, index - starts_[chunk]);
    }
    const_iterator end() const { return const_iterator(&chunks_, chunks_.size(), 0); }

    // Every value in order, as `f(index, value)`.
    template <class F>
    void for_each(F f)
    {
        std::size_t index = 0;
        for (std::vector<T>& chunk : chunks_)
            for (T& value : chunk)
                f(index++, value);
    }

    // The values from `first` on in order, as `f(index, value)`, until `f`
    // returns false; the index where it stopped, or `size()`.
    template <class F>
    std::size_t for_each_from(std::size_t first, F f)
    {
        if (first >= size_)
            return size_;
        std::size_t index = first;
        for (std::size_t chunk = chunk_of(first); chunk < chunks_.size(); ++chunk)
            for (std::size_t i = index - starts_[chunk]; i < chunks_[chunk].size(); ++i, ++index)
                if (!f(index, chunks_[chunk][i]))
                    return index;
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
        // The chunks holding the first value and the last value removed, or
        // the value before which the new ones go (the end of the last chunk
        // after the last value).
        const std::size_t start = first < size_ ? chunk_of(first) : chunks_.size() - 1;
        const std::size_t end = removed > 0 ? chunk_of(first + removed - 1) : start;
        if (start != end || !splice_within(start, first - starts_[start], removed, count, next)) {
            chunk_cutter<T>::splice_across(chunks_, start, first - starts_[start], end, first + removed - starts_[end],
                                           count, next);
            rebuild_starts();
        }
        size_ = size_ - removed + count;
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
            start += chunks_[c].size();
        }
    }

    std::vector<std::vector<T>> chunks_;
    // The index of each chunk's first value.
    std::vector<std::size_t> starts_;
    std::size_t size_ = 0;
};

} // namespace quobit::ui
