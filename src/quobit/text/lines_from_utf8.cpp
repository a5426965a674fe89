#include "quobit/text/lines_from_utf8.h"

#include "tmvc/basic_line_splitter.h"
#include "utf/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quobit::text {

namespace {

// A buffer this small stays in the processor's cache while the lines are
// copied out of it.
constexpr std::size_t buffer_units = 1 << 14;

// The number of lines of well-formed UTF-8: one more than its line feeds,
// carriage returns that no line feed follows and paragraph separators
// (E2 80 A9; E2 starts nothing else there).
std::size_t count_lines(std::string_view bytes)
{
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    const char* at = bytes.data();
    const char* const last = at + bytes.size();
    for (const char* cr = at; cr != last; ++cr) {
        cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<std::size_t>(last - cr)));
        if (!cr)
            break;
        if (cr + 1 == last || cr[1] != '\n')
            ++lines;
    }
    while (at != last) {
        const auto* lead = static_cast<const char*>(std::memchr(at, '\xE2', static_cast<std::size_t>(last - at)));
        if (!lead)
            break;
        if (last - lead >= 3 && lead[1] == '\x80' && lead[2] == '\xA9')
            ++lines;
        at = lead + 1;
    }
    return lines;
}

} // namespace

std::size_t line_list_capacity(std::size_t lines)
{
    return lines + lines / 4 + 16;
}

std::optional<std::vector<tmvc::basic_line<char16_t>>> lines_from_utf8(std::string_view bytes, line_end* first_break)
{
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark)
        bytes.remove_prefix(byte_order_mark.size());

    tmvc::basic_line_splitter<char16_t> splitter(tmvc::basic_line_splitter<char16_t>::lone_cr::breaks);
    splitter.reserve(line_list_capacity(count_lines(bytes)));
    std::vector<char16_t> buffer(buffer_units);
    while (!bytes.empty()) {
        const utf::utf8_decode_result step = utf::decode_utf8(bytes, buffer.data(), buffer.size(), true);
        if (step.malformed)
            return std::nullopt;
        splitter.append(buffer.data(), buffer.data() + step.units_written);
        bytes.remove_prefix(step.bytes_read);
    }
    if (first_break) {
        *first_break = line_end::lf;
        if (splitter.first_break_is_crlf())
            *first_break = line_end::crlf;
        else if (splitter.first_break_is_cr())
            *first_break = line_end::cr;
    }
    return splitter.finish();
}

} // namespace quobit::text
