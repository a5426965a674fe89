#pragma once

#include <cstddef>
#include <string>

namespace support {

// `part` written `n` times over, for texts of a given length in characters
// of several UTF-8 sizes.
inline std::wstring repeated(const std::wstring& part, std::size_t n)
{
    std::wstring out;
    out.reserve(part.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += part;
    return out;
}

// The same for bytes: the UTF-8 or JSON that such a text is sent as.
inline std::string repeated(const std::string& part, std::size_t n)
{
    std::string out;
    out.reserve(part.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += part;
    return out;
}

} // namespace support
