#pragma once

// How passes over a text of many megabytes (a split, a copy, a conversion)
// are shared among threads.

#include <algorithm>
#include <cstddef>
#include <future>
#include <thread>
#include <vector>

namespace tmvc {

namespace detail {

// Below this many units a text is handled on the calling thread: starting
// threads would cost more than they save.
inline constexpr std::size_t units_split_on_threads = std::size_t(1) << 22;
inline constexpr std::size_t units_per_split_thread = std::size_t(1) << 21;
// The same for passes that read one heap block a line.
inline constexpr std::size_t lines_split_on_threads = std::size_t(1) << 18;
inline constexpr std::size_t lines_per_split_thread = std::size_t(1) << 17;

} // namespace detail

// How many threads share a pass over a text of `units` code units: one below
// a few megabytes, else one per 2 M units, as many as the machine runs at
// once and at most 16.
inline std::size_t threads_for_units(std::size_t units)
{
    if (units < detail::units_split_on_threads)
        return 1;
    return std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), units / detail::units_per_split_thread, 16});
}

// How many threads share a pass over `lines` lines that reads each line's
// own block: one below a few hundred thousand, else one per 128 K lines, as
// many as the machine runs at once and at most 16.
inline std::size_t threads_for_lines(std::size_t lines)
{
    if (lines < detail::lines_split_on_threads)
        return 1;
    return std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), lines / detail::lines_per_split_thread, 16});
}

// Calls `part(from, to)` for `threads` consecutive parts of `[0, units)`, as
// nearly equal as they divide, each on a thread of its own (one part: on
// this thread), and returns when every part is done.
template <class Part>
void for_parts_on_threads(std::size_t units, std::size_t threads, const Part& part)
{
    if (threads < 2) {
        part(std::size_t(0), units);
        return;
    }
    std::vector<std::future<void>> running;
    running.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        const std::size_t from = units / threads * i;
        const std::size_t to = i + 1 == threads ? units : units / threads * (i + 1);
        running.push_back(std::async(std::launch::async, [&part, from, to] { part(from, to); }));
    }
    for (auto& r : running)
        r.get();
}

} // namespace tmvc
