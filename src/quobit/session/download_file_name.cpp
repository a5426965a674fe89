#include "quobit/session/download_file_name.h"

#include "utf/utf16.h"

#include <cstddef>
#include <cstdint>

namespace quobit {

namespace {

// The longest file name that common file systems take, in bytes of UTF-8.
constexpr std::size_t max_name_bytes = 255;

// The C0 and C1 control characters and DEL.
bool is_control(wchar_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// The UTF-8 size of the character at `at`, and how many units it takes. A
// lone surrogate is counted as the replacement character it becomes.
std::size_t utf8_size(const std::wstring& text, std::size_t at, std::size_t& units)
{
    const auto c = static_cast<std::uint32_t>(text[at]);
    units = 1;
    if (utf::is_high_surrogate(c) && at + 1 < text.size() && utf::is_low_surrogate(text[at + 1])) {
        units = 2;
        return 4;
    }
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

// The longest start of `text` that takes at most `budget` bytes of UTF-8,
// never ending inside a character.
std::wstring cut_to_bytes(const std::wstring& text, std::size_t budget)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t units = 0;
        const std::size_t size = utf8_size(text, at, units);
        if (size > budget)
            break;
        budget -= size;
        at += units;
    }
    return text.substr(0, at);
}

std::size_t bytes_of(const std::wstring& text)
{
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t units = 0;
        bytes += utf8_size(text, at, units);
        at += units;
    }
    return bytes;
}

// A name too long for a file system: its stem is cut so that the extension
// (from the last dot, as the file system library finds it) stays; a name
// whose extension alone leaves no room is cut at its end.
std::wstring cut_name(const std::wstring& name)
{
    if (bytes_of(name) <= max_name_bytes)
        return name;
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) {
        const std::wstring extension = name.substr(dot);
        const std::size_t extension_bytes = bytes_of(extension);
        if (extension_bytes < max_name_bytes) {
            const std::wstring stem = cut_to_bytes(name.substr(0, dot), max_name_bytes - extension_bytes);
            if (!stem.empty())
                return stem + extension;
        }
    }
    return cut_to_bytes(name, max_name_bytes);
}

} // namespace

std::wstring download_file_name(const std::wstring& name)
{
    std::wstring out;
    out.reserve(name.size());
    for (const wchar_t c : name) {
        if (c != L'/' && c != L'\\' && !is_control(c))
            out.push_back(c);
    }
    out = cut_name(out);
    if (out.empty() || out == L"." || out == L"..")
        return L"document";
    return out;
}

} // namespace quobit
