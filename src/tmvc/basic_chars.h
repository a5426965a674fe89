#pragma once

// The code units of a text held apart from a model, each line break as '\n':
// what an undo step inserted or erased.
//
// Such a copy can be as large as the whole document (the Undo of Select All +
// Delete, a paste as large as the file). Its room is taken untouched
// (`default_init_allocator`) and, for many megabytes, threads copy into their
// parts of it side by side: written by one thread, the new memory alone
// would hold the window for a good part of a second.

#include "tmvc/default_init_allocator.h"
#include "tmvc/threads_for_units.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tmvc {

template <class Char>
using basic_chars = std::vector<Char, default_init_allocator<Char>>;

// Copies `[first, last)` to `out`, by threads when it is many megabytes.
template <class Char>
void copy_chars(const Char* first, const Char* last, Char* out)
{
    const auto size = static_cast<std::size_t>(last - first);
    for_parts_on_threads(size, threads_for_units(size), [first, out](std::size_t from, std::size_t to) {
        std::copy(first + from, first + to, out + from);
    });
}

// `[first, last)` as `basic_chars`.
template <class Char>
basic_chars<Char> copy_of_chars(const Char* first, const Char* last)
{
    basic_chars<Char> result;
    result.resize(static_cast<std::size_t>(last - first));
    copy_chars(first, last, result.data());
    return result;
}

} // namespace tmvc
