#include "quobit/session/settings_key_segment.h"

#include <cstddef>

namespace quobit {

namespace {

void append_escaped(std::string& out, char c)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

} // namespace

std::string settings_key_segment(std::string_view text, bool backslash_separates)
{
    const auto is_separator = [backslash_separates](char c) { return c == '/' || (backslash_separates && c == '\\'); };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' || (c == '\\' && !backslash_separates)) {
            append_escaped(out, c);
        } else if (is_separator(c)) {
            // A separator keeps its place between two ordinary characters, and
            // at the start of an absolute path; anywhere else the store would
            // merge or drop it.
            const bool before_ordinary = i + 1 < text.size() && !is_separator(text[i + 1]);
            const bool after_ordinary = i == 0 || !is_separator(text[i - 1]);
            const bool kept = before_ordinary && after_ordinary;
            if (kept)
                out += c;
            else
                append_escaped(out, c);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace quobit
