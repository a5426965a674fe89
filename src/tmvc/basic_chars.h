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

// `[first, last)` as `basic_chars`.
template <class Char>
basic_chars<Char> copy_of_chars(const Char* first, const Char* last)
{
    const auto size = static_cast<std::size_t>(last - first);
    basic_chars<Char> result;
    result.resize(size);
    for_parts_on_threads(size, threads_for_units(size), [first, out = result.data()](std::size_t from, std::size_t to) {
        std::copy(first + from, first + to, out + from);
    });
    return result;
}

} // namespace tmvc
