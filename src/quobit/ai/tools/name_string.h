#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quobit::ai::tools {

// A compile-time name, usable as a template argument. N counts the terminating NUL.
template <std::size_t N>
struct name_string {
    constexpr name_string(const char (&text)[N]) { std::copy_n(text, N, value); }

    constexpr std::string_view view() const { return std::string_view(value, N - 1); }
    std::string narrow() const { return std::string(view()); }
    // Each character widened on its own; names are plain ASCII.
    std::wstring wide() const { return std::wstring(value, value + N - 1); }

    operator std::string() const { return narrow(); }
    operator std::wstring() const { return wide(); }

    char value[N];
};

} // namespace quobit::ai::tools
