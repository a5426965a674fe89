#pragma once

// One line of a text model: its code units in a single heap block that also
// holds the line's length and capacity, owned by one pointer.
//
// A document is mostly many short lines, so the bookkeeping per line counts as
// much as the text: a line costs one pointer in the line list and one heap
// block (no control block, no second allocation), and an empty line with no
// capacity costs no block at all. Lines move, they are never copied
// implicitly; `clone` makes a copy where one is meant.
//
// The read side is that of a contiguous container (size, [], at, begin, end,
// data); changes keep the usual amortised growth, so typing into a line costs
// the length of that line.
//
// Lines made by the million at once (a file's lines, a large paste, the Undo
// of a large delete) may lie side by side in one shared block, a slab
// (`basic_line_slab`): one allocation for thousands of lines instead of one
// each, and freeing them is a count going down, not a heap operation a line.
// Such a line's room is its length; the first change that needs more moves
// it to a block of its own. The slab is freed with the last of its lines,
// on whichever thread that line goes.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tmvc {

template <class Char>
class basic_line_slab;
namespace detail {

template <class Char>
class line_list_copy;

// The start of a slab of lines: how many of its lines are alive, plus a large
// share held by the `basic_line_slab` that is still filling it.
struct line_slab_header {
    std::atomic<std::size_t> refs;
};

// Drops `count` references to a slab; the last frees it.
inline void drop_line_slab(line_slab_header* slab, std::size_t count) noexcept
{
    if (slab->refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
        slab->~line_slab_header();
        std::free(slab);
    }
}

} // namespace detail

template <class Char>
class basic_line {
    static_assert(std::is_trivially_copyable_v<Char>, "a line holds plain code units");

public:
    using value_type = Char;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using const_reference = const Char&;
    using reference = Char&;
    using const_iterator = const Char*;
    using iterator = Char*;

    // The longest line: length and capacity are stored in 32 bits each, the
    // capacity's top bit telling a line in a slab.
    static constexpr size_type max_length = std::numeric_limits<std::uint32_t>::max() >> 1;

    basic_line() noexcept = default;

    // A line holding a copy of `[first, last)`, allocated at exactly that size.
    basic_line(const Char* first, const Char* last)
    {
        const auto n = static_cast<size_type>(last - first);
        if (n == 0)
            return;
        block_ = allocate(n);
        copy_units(units(), first, n);
        header()->size = static_cast<std::uint32_t>(n);
    }

    explicit basic_line(std::basic_string_view<Char> text) : basic_line(text.data(), text.data() + text.size()) {}

    basic_line(basic_line&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    basic_line& operator=(basic_line&& other) noexcept
    {
        if (this != &other) {
            release(block_);
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    basic_line(const basic_line&) = delete;
    basic_line& operator=(const basic_line&) = delete;
    ~basic_line() { release(block_); }

    basic_line clone() const { return basic_line(begin(), end()); }

    size_type size() const noexcept { return block_ ? header()->size : 0; }
    size_type capacity() const noexcept
    {
        if (!block_)
            return 0;
        return in_slab(header()) ? header()->size : header()->capacity;
    }
    bool empty() const noexcept { return size() == 0; }

    const Char* data() const noexcept { return block_ ? units() : nullptr; }
    Char* data() noexcept { return block_ ? units() : nullptr; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }

    const Char& operator[](size_type i) const noexcept { return units()[i]; }
    Char& operator[](size_type i) noexcept { return units()[i]; }
    const Char& at(size_type i) const
    {
        if (i >= size())
            throw std::out_of_range("basic_line::at");
        return units()[i];
    }
    const Char& front() const noexcept { return units()[0]; }
    const Char& back() const noexcept { return units()[size() - 1]; }

    std::basic_string_view<Char> view() const noexcept { return {data(), size()}; }
    operator std::basic_string_view<Char>() const noexcept { return view(); }

    friend bool operator==(const basic_line& a, const basic_line& b) noexcept { return a.view() == b.view(); }

    // Room for at least `n` units without another allocation.
    void reserve(size_type n)
    {
        if (n > capacity())
            reallocate(n);
    }

    // Inserts `[first, last)` before column `at` (at most the length). The
    // units may come from this very line.
    void insert(size_type at, const Char* first, const Char* last)
    {
        const auto n = static_cast<size_type>(last - first);
        if (n == 0)
            return;
        if (block_ && !std::less<const Char*>()(first, units())
            && std::less<const Char*>()(first, units() + capacity())) {
            const basic_line copy(first, last);
            insert(at, copy.begin(), copy.end());
            return;
        }
        const size_type old_size = size();
        grow_for(old_size + n);
        Char* u = units();
        std::memmove(u + at + n, u + at, (old_size - at) * sizeof(Char));
        copy_units(u + at, first, n);
        header()->size = static_cast<std::uint32_t>(old_size + n);
    }

    void append(const Char* first, const Char* last) { insert(size(), first, last); }

    // Removes the columns `[from, to)` (`from <= to <= size()`). Capacity is
    // kept, as a vector keeps it.
    void erase(size_type from, size_type to) noexcept
    {
        if (from == to)
            return;
        Char* u = units();
        const size_type old_size = size();
        std::memmove(u + from, u + to, (old_size - to) * sizeof(Char));
        header()->size = static_cast<std::uint32_t>(old_size - (to - from));
    }

    // Removes everything from column `from` on.
    void truncate(size_type from) noexcept { erase(from, size()); }

    // Empties the lines `[first, last)` as their destructors would, but a run
    // of lines that lie in one slab drops that slab's count once: millions of
    // lines made together go in one pass over their headers.
    static void release_all(basic_line* first, basic_line* last) noexcept
    {
        detail::line_slab_header* slab = nullptr;
        std::size_t run = 0;
        for (; first != last; ++first) {
            void* block = std::exchange(first->block_, nullptr);
            if (!block)
                continue;
            const header_type* h = static_cast<const header_type*>(block);
            if (!in_slab(h)) {
                std::free(block);
                continue;
            }
            detail::line_slab_header* s = slab_of(h);
            if (s != slab) {
                if (slab)
                    detail::drop_line_slab(slab, run);
                slab = s;
                run = 0;
            }
            ++run;
        }
        if (slab)
            detail::drop_line_slab(slab, run);
    }

private:
    friend class basic_line_slab<Char>;
    // Copies the blocks of the lines of a text without owning them.
    friend class detail::line_list_copy<Char>;

    struct header_type {
        std::uint32_t size;
        // For a line in a slab: `slab_bit`, and how far the block lies from
        // the slab's start, in `slab_step` bytes.
        std::uint32_t capacity;
    };
    static constexpr std::uint32_t slab_bit = std::uint32_t(1) << 31;
    static constexpr size_type slab_step = 8;

    static bool in_slab(const header_type* h) noexcept { return (h->capacity & slab_bit) != 0; }
    static detail::line_slab_header* slab_of(const header_type* h) noexcept
    {
        const auto* bytes = reinterpret_cast<const std::byte*>(h) - size_type(h->capacity & ~slab_bit) * slab_step;
        return reinterpret_cast<detail::line_slab_header*>(const_cast<std::byte*>(bytes));
    }

    // A line of the block at `block`, which `basic_line_slab` set up.
    explicit basic_line(void* block) noexcept : block_(block) {}
    // The units start after the header, aligned for Char.
    static constexpr size_type units_offset = (sizeof(header_type) + alignof(Char) - 1) / alignof(Char) * alignof(Char);
    static_assert(alignof(Char) <= alignof(std::max_align_t), "the block is aligned as operator new aligns it");

    header_type* header() const noexcept { return static_cast<header_type*>(block_); }
    Char* units() const noexcept { return reinterpret_cast<Char*>(static_cast<std::byte*>(block_) + units_offset); }

    static void copy_units(Char* to, const Char* from, size_type n) noexcept
    {
        if (n)
            std::memcpy(to, from, n * sizeof(Char));
    }

    // A block with room for `n` units (1 to max_length) and length 0. Blocks
    // come from malloc so that a line of megabytes grows by `realloc`, which
    // the system may do by mapping more pages after it, copying nothing and
    // touching no new memory before it is written.
    static void* allocate(size_type n)
    {
        if (n > max_length)
            throw std::length_error("basic_line: line too long");
        void* block = std::malloc(units_offset + n * sizeof(Char));
        if (!block)
            throw std::bad_alloc();
        auto* h = ::new (block) header_type{0, static_cast<std::uint32_t>(n)};
        static_cast<void>(h);
        return block;
    }

    static void release(void* block) noexcept
    {
        if (!block)
            return;
        const header_type* h = static_cast<const header_type*>(block);
        if (in_slab(h))
            detail::drop_line_slab(slab_of(h), 1);
        else
            std::free(block);
    }

    void reallocate(size_type n)
    {
        if (!block_) {
            block_ = allocate(n);
            return;
        }
        if (in_slab(header())) {
            // Out of the slab into a block of its own.
            const size_type old_size = size();
            void* block = allocate(n);
            copy_units(reinterpret_cast<Char*>(static_cast<std::byte*>(block) + units_offset), units(), old_size);
            static_cast<header_type*>(block)->size = static_cast<std::uint32_t>(old_size);
            release(std::exchange(block_, block));
            return;
        }
        // The header and the units are trivially copyable: the block may move.
        void* block = std::realloc(block_, units_offset + n * sizeof(Char));
        if (!block)
            throw std::bad_alloc();
        block_ = block;
        header()->capacity = static_cast<std::uint32_t>(n);
    }

    // Room for `n` units, growing by half the capacity at least so that a
    // run of small inserts stays amortised.
    void grow_for(size_type n)
    {
        const size_type c = capacity();
        if (n <= c)
            return;
        if (n > max_length)
            throw std::length_error("basic_line: line too long");
        reallocate(std::min<size_type>(max_length, std::max(n, c + c / 2)));
    }

    void* block_ = nullptr;
};

} // namespace tmvc
