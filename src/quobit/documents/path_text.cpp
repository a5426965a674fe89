/*
 * Builds both text forms of a path from its UTF-8 units.
 */
#include "quobit/documents/path_text.h"

#include "quobit/runtime/string_converter.h"

namespace quobit {

std::string path_to_utf8(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    // A `std::u8string` doesn't convert to `std::string`, so its bytes are copied unchanged.
    return std::string(utf8.begin(), utf8.end());
}

std::wstring path_to_wide(const std::filesystem::path& path)
{
    return utf8_to_wide(path_to_utf8(path));
}

} // namespace quobit
