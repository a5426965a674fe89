#pragma once

// Paired runs for the benchmarks that print a ratio against a raw-Qt
// baseline: the two sides run alternately (A B A B ...), so that a busy spell
// of a shared machine falls on both; the verdict is the median of the
// per-pair ratios, printed with their minimum and maximum.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace bench {

inline void print_pairs(const char* what, std::vector<double> ratios, double goal)
{
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    std::printf("%-66s %6.2f  (min %.2f, max %.2f, %zu pairs)", what, median, ratios.front(), ratios.back(), n);
    if (goal > 0)
        std::printf("  goal <= %.2f %s", goal, median <= goal ? "met" : "MISSED");
    std::printf("\n");
    std::fflush(stdout);
}

// `pairs` ratios of a() to b(), each pair run one after the other.
template <class A, class B>
std::vector<double> run_pairs(int pairs, A&& a, B&& b)
{
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double x = a();
        const double y = b();
        ratios.push_back(x / y);
    }
    return ratios;
}

} // namespace bench
