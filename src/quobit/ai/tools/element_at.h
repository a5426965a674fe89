#pragma once

#include <array>
#include <cstddef>
#include <tuple>

namespace quobit::ai::tools {

// The element of `elements` at a run-time `index`, as a pointer to their
// common base `Base`; null when `index` is out of range.
template <class Base, class... Elements>
const Base* element_at(const std::tuple<Elements...>& elements, std::size_t index)
{
    if constexpr (sizeof...(Elements) == 0) {
        return nullptr;
    } else {
        if (index >= sizeof...(Elements))
            return nullptr;
        return std::apply(
            [index](const auto&... e) {
                const std::array<const Base*, sizeof...(Elements)> all{&e...};
                return all[index];
            },
            elements);
    }
}

} // namespace quobit::ai::tools
