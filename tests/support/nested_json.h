#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// A JSON text of arrays nested `depth` levels deep around `innermost`
// ("[[1]]" for depth 2 and "1"); just `innermost` for depth 0.
inline std::string nested_json(std::size_t depth, std::string_view innermost = {})
{
    std::string text;
    text.reserve(2 * depth + innermost.size());
    text.append(depth, '[');
    text.append(innermost);
    text.append(depth, ']');
    return text;
}

} // namespace support
