#pragma once

// Makes lines side by side in shared blocks (slabs), for texts split into
// millions of lines at once: a file's lines, a large paste, the Undo of a
// large delete.
//
// One heap block a line costs an allocation a line, and the heap's own
// bookkeeping and growth on top of the text; freeing them costs as much
// again. Here a slab of up to 64 KB takes a thousand or more short lines,
// one after the other, and the lines are freed by counting down their slab's
// lines (`basic_line::release_all`), the slab going with its last line. A
// long line still gets a block of its own, and so does a line of a slab
// once it must grow.
//
// The slabs grow from a few kilobytes, so that a maker that makes a few
// lines (a small paste) takes no more than they need. One maker is used by
// one thread; the lines it makes may go to any thread.

#include "tmvc/basic_line.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace tmvc {

template <class Char>
class basic_line_slab {
    using line_type = basic_line<Char>;
    using header_type = typename line_type::header_type;

public:
    basic_line_slab() = default;
    basic_line_slab(const basic_line_slab&) = delete;
    basic_line_slab& operator=(const basic_line_slab&) = delete;
    // The lines made live on; only the maker's own hold on its slab goes.
    ~basic_line_slab() { close(); }

    // A line holding a copy of `[first, last)`, as `basic_line(first, last)`.
    line_type make(const Char* first, const Char* last)
    {
        const auto n = static_cast<std::size_t>(last - first);
        if (n == 0)
            return line_type();
        const std::size_t bytes = block_bytes(n);
        if (bytes > largest_block)
            return line_type(first, last);
        if (!slab_ || used_ + bytes > size_)
            open(bytes);
        std::byte* block = reinterpret_cast<std::byte*>(slab_) + used_;
        ::new (block) header_type{static_cast<std::uint32_t>(n),
                                  line_type::slab_bit | static_cast<std::uint32_t>(used_ / slab_step)};
        line_type::copy_units(reinterpret_cast<Char*>(block + line_type::units_offset), first, n);
        used_ += bytes;
        ++made_;
        return line_type(static_cast<void*>(block));
    }

private:
    static constexpr std::size_t slab_step = line_type::slab_step;
    static constexpr std::size_t first_slab = std::size_t(4) << 10;
    // Small enough that the heap keeps a freed slab among its own blocks for
    // the next one, as it keeps freed lines, rather than giving its pages
    // back to the system to be touched anew.
    static constexpr std::size_t largest_slab = std::size_t(64) << 10;
    // A line larger than this gets a block of its own: it is one of few.
    static constexpr std::size_t largest_block = largest_slab / 16;
    // The maker's own share of the count of the slab it fills: no line's
    // going can free the slab while more lines may still be made in it.
    static constexpr std::size_t held = std::size_t(1) << 62;
    static constexpr std::size_t header_bytes =
        (sizeof(detail::line_slab_header) + slab_step - 1) / slab_step * slab_step;

    static std::size_t block_bytes(std::size_t n)
    {
        return (line_type::units_offset + n * sizeof(Char) + slab_step - 1) / slab_step * slab_step;
    }

    void open(std::size_t bytes)
    {
        close();
        next_size_ = std::min(largest_slab, std::max(next_size_ * 2, first_slab));
        const std::size_t size = std::max(next_size_, header_bytes + bytes);
        void* memory = std::malloc(size);
        if (!memory)
            throw std::bad_alloc();
        slab_ = ::new (memory) detail::line_slab_header{held};
        size_ = size;
        used_ = header_bytes;
        made_ = 0;
    }

    void close() noexcept
    {
        if (slab_)
            detail::drop_line_slab(std::exchange(slab_, nullptr), held - made_);
    }

    detail::line_slab_header* slab_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    std::size_t made_ = 0;
    std::size_t next_size_ = 0;
};

} // namespace tmvc
