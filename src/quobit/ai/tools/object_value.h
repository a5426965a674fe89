/*
 * Stores the values of an object in a tuple and finds them by member name during compilation, so a
 * lookup costs nothing at run time and a misspelt name does not compile.
 */
#pragma once

#include "quobit/ai/tools/name_string.h"
#include "quobit/ai/tools/value_of.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>

namespace quobit::ai::tools {

// The value of an object type: one value per member, in member order.
template <class... Members>
struct object_value {
    std::tuple<value_of_t<typename Members::type_type>...> values;

    // The value of the member called Name.
    template <name_string Name>
    const auto& get() const
    {
        // For members "x" and "y", the name "y" gives index 1; an unknown name gives 2, which the
        // assertion rejects.
        constexpr std::size_t index = index_of(Name.view());
        static_assert(index < sizeof...(Members), "no member of that name");
        return std::get<index>(values);
    }

    template <name_string Name>
    auto& get()
    {
        constexpr std::size_t index = index_of(Name.view());
        static_assert(index < sizeof...(Members), "no member of that name");
        return std::get<index>(values);
    }

    // Returns the member count when nothing matches; of two equal names the first wins.
    static constexpr std::size_t index_of(std::string_view name)
    {
        constexpr std::array<std::string_view, sizeof...(Members)> names{Members::name_view()...};
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return i;
        return names.size();
    }
};

} // namespace quobit::ai::tools
