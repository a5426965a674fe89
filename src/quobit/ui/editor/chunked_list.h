#pragma once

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
        auto next = values.begin();
        assign(values.size(), [&next] { return *next++; });
    }
    // `count` values, `next()` giving each in order: no list of them all is
    // held besides the chunks.
    template <class Next>
    void assign(std::size_t count, Next next)
    {
        chunks_.clear();
        starts_.clear();
        replace_chunks(0, 0, count, next);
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
        first = std::min(first, size_);
        removed = std::min(removed, size_ - first);
        if (removed == 0 && count == 0)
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
        if (start != end || !splice_within(start, first - starts_[start], removed, count, next))
            splice_across(start, first - starts_[start], end, first + removed - starts_[end], count, next);
    }

private:
    // A splice within chunk `chunk`, from its value `index` on, when the
    // chunk stays within its bounds; false (nothing done) when it would not.
    template <class Next>
    bool splice_within(std::size_t chunk, std::size_t index, std::size_t removed, std::size_t count, Next& next)
    {
        std::vector<T>& held = chunks_[chunk];
        const std::size_t old_size = held.size();
        const std::size_t new_size = old_size - removed + count;
        // A chunk emptied, grown past its bound or shrunk under it is cut
        // anew.
        if (new_size < 1 || new_size > max_chunk || (new_size < min_chunk && new_size < old_size))
            return false;
        const auto at = held.begin() + std::ptrdiff_t(index);
        const auto added = held.insert(held.erase(at, at + std::ptrdiff_t(removed)), count, T{});
        for (auto value = added; value != added + std::ptrdiff_t(count); ++value)
            *value = next();
        // Only the first indexes of the chunks after it move.
        for (std::size_t c = chunk + 1; c < starts_.size(); ++c)
            starts_[c] = starts_[c] - removed + count;
        size_ = size_ - removed + count;
        return true;
    }

    // A splice from value `start_index` of chunk `start` to value `end_index`
    // (exclusive) of chunk `end`: those chunks are cut anew, joined with a
    // neighbour when too few values are left.
    template <class Next>
    void splice_across(std::size_t start, std::size_t start_index, std::size_t end, std::size_t end_index,
                       std::size_t count, Next& next)
    {
        std::size_t first_chunk = start;
        std::size_t last_chunk = end;
        const std::size_t values = start_index + count + (chunks_[end].size() - end_index);
        if (values > 0 && values < min_chunk) {
            if (last_chunk + 1 < chunks_.size())
                ++last_chunk;
            else if (first_chunk > 0)
                --first_chunk;
        }
        // The old values are read from their chunks, which are still there,
        // and the new ones from `next` between them: no copy of the run is
        // made.
        std::vector<std::pair<const T*, const T*>> runs;
        std::size_t made = count;
        const auto keep = [&](std::size_t c, std::size_t from, std::size_t to) {
            runs.emplace_back(chunks_[c].data() + from, chunks_[c].data() + to);
            made += to - from;
        };
        for (std::size_t c = first_chunk; c < start; ++c)
            keep(c, 0, chunks_[c].size());
        keep(start, 0, start_index);
        const std::size_t before = runs.size();
        keep(end, end_index, chunks_[end].size());
        for (std::size_t c = end + 1; c <= last_chunk; ++c)
            keep(c, 0, chunks_[c].size());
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
        std::size_t old_values = 0;
        for (std::size_t c = first_chunk; c <= last_chunk; ++c)
            old_values += chunks_[c].size();
        replace_chunks(first_chunk, last_chunk + 1, made, read);
        size_ = size_ - old_values + made;
    }

    // The chunk holding the value at `index` < `size()`: the last whose first
    // index is not past it.
    std::size_t chunk_of(std::size_t index) const
    {
        return std::size_t(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
    }

    // Chunks `first` to `last` (exclusive) give way to `count` values,
    // `next()` giving each in order, cut into chunks of nearly equal size,
    // none above `chunk_values`.
    template <class Next>
    void replace_chunks(std::size_t first, std::size_t last, std::size_t count, Next& next)
    {
        const std::size_t chunks = (count + chunk_values - 1) / chunk_values;
        std::vector<std::vector<T>> made(chunks);
        for (std::size_t i = 0; i < chunks; ++i) {
            const std::size_t n = count * (i + 1) / chunks - count * i / chunks;
            made[i].reserve(n);
            for (std::size_t k = 0; k < n; ++k)
                made[i].push_back(next());
        }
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
