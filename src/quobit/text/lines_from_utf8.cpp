#include "quobit/text/lines_from_utf8.h"

#include "tmvc/basic_line_splitter.h"
#include "utf/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iterator>
#include <thread>

namespace quobit::text {

namespace {

// A buffer this small stays in the processor's cache while the lines are
// copied out of it.
constexpr std::size_t buffer_units = 1 << 14;
// A text of this many bytes or more is decoded in two halves at once, the
// second on a thread of its own.
constexpr std::size_t halves_bytes = std::size_t(8) << 20;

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

// The lines of `bytes` (no byte-order mark), in a list given room for
// `room` lines.
std::optional<std::vector<tmvc::basic_line<char16_t>>> split_utf8(std::string_view bytes, std::size_t room)
{
    tmvc::basic_line_splitter<char16_t> splitter(tmvc::basic_line_splitter<char16_t>::lone_cr::breaks);
    splitter.reserve(room);
    std::vector<char16_t> buffer(buffer_units);
    while (!bytes.empty()) {
        const utf::utf8_decode_result step = utf::decode_utf8(bytes, buffer.data(), buffer.size(), true);
        if (step.malformed)
            return std::nullopt;
        splitter.append(buffer.data(), buffer.data() + step.units_written);
        bytes.remove_prefix(step.bytes_read);
    }
    return splitter.finish();
}

} // namespace

std::size_t line_list_capacity(std::size_t lines)
{
    return lines + lines / 4 + 16;
}

std::optional<std::vector<tmvc::basic_line<char16_t>>> lines_from_utf8(std::string_view bytes, line_ends* ends)
{
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark)
        bytes.remove_prefix(byte_order_mark.size());
    if (ends)
        *ends = line_ends::of_utf8(bytes);

    // The halves meet after a line feed: no character, and no "\r\n", is
    // cut in two, and the second half starts a line of its own.
    std::size_t second = std::string_view::npos;
    if (bytes.size() >= halves_bytes && std::thread::hardware_concurrency() > 1) {
        const std::size_t feed = bytes.find('\n', bytes.size() / 2);
        if (feed != std::string_view::npos && feed + 1 < bytes.size())
            second = feed + 1;
    }
    if (second == std::string_view::npos)
        return split_utf8(bytes, line_list_capacity(count_lines(bytes)));

    const std::string_view first_half = bytes.substr(0, second);
    const std::string_view second_half = bytes.substr(second);
    const std::size_t first_lines = count_lines(first_half);
    const std::size_t second_lines = count_lines(second_half);
    std::optional<std::vector<tmvc::basic_line<char16_t>>> after;
    std::exception_ptr failure;
    std::optional<std::vector<tmvc::basic_line<char16_t>>> lines;
    {
        // Joined however this block is left.
        std::jthread decoding([&] {
            try {
                after = split_utf8(second_half, second_lines);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        // Room for both halves' lines in the first half's list, which they
        // end up in.
        lines = split_utf8(first_half, line_list_capacity(first_lines - 1 + second_lines));
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!lines || !after)
        return std::nullopt;
    // The first half ends with its line feed: its last line is empty, and
    // the second half's first line is that line.
    lines->pop_back();
    lines->insert(lines->end(), std::make_move_iterator(after->begin()), std::make_move_iterator(after->end()));
    return lines;
}

} // namespace quobit::text
