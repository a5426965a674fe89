#pragma once

#include <filesystem>
#include <string>

namespace quobit {

// The path's native string in UTF-8, for messages and for the toolkit's file
// classes. Paths never pass through wide strings of the platform's wchar_t.
std::string path_to_utf8(const std::filesystem::path& path);

// The path's native string as a wide string of UTF-16 units, for display.
std::wstring path_to_wide(const std::filesystem::path& path);

} // namespace quobit
