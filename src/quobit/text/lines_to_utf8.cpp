/*
 * Encodes a document's UTF-16 lines as one UTF-8 string. The count of units decides how many
 * threads work; with fewer than two, a single call encodes everything. Otherwise the lines are cut
 * into runs, each is encoded into a string of its own, and these are appended in document order.
 */
#include "quobit/text/lines_to_utf8.h"

#include "tmvc/threads_for_units.h"
#include "utf/utf8.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace quobit::text {

namespace {

using line_list = std::span<const tmvc::basic_line<char16_t>>;

// Lines `[first, last)`, each but the document's first after its "\n".
std::string encode_lines(const line_list& lines, std::size_t first, std::size_t last, std::size_t units)
{
    std::string out;
    out.reserve(units);
    for (std::size_t l = first; l < last; ++l) {
        // Tested on the document's line index, not the run's, so a later run begins with its own
        // break and the runs join with nothing between.
        if (l > 0)
            out.push_back('\n');
        const auto& line = lines[l];
        utf::append_utf8_lossy(std::u16string_view(line.data(), line.size()), out);
    }
    return out;
}

} // namespace

std::string lines_to_utf8(line_list lines)
{
    std::size_t units = 0;
    for (const auto& line : lines)
        units += line.size() + 1;
    const std::size_t threads = std::min(tmvc::threads_for_units(units), std::max<std::size_t>(lines.size(), 1));
    if (threads < 2)
        return encode_lines(lines, 0, lines.size(), units);

    // Runs of whole lines of about as many units each: a surrogate pair,
    // inside one line, is never cut in two.
    std::vector<std::size_t> starts{0};
    std::size_t seen = 0;
    for (std::size_t l = 0; l < lines.size() && starts.size() < threads; ++l) {
        seen += lines[l].size() + 1;
        // With 100 units and 4 threads the first cut follows the line that reaches 25, the next
        // waits for 50; a cut after the last line leaves an empty run.
        if (seen >= units / threads * starts.size())
            starts.push_back(l + 1);
    }
    starts.push_back(lines.size());
    std::vector<std::string> runs(starts.size() - 1);
    tmvc::for_parts_on_threads(runs.size(), runs.size(), [&](std::size_t from, std::size_t to) {
        for (std::size_t r = from; r < to; ++r)
            runs[r] = encode_lines(lines, starts[r], starts[r + 1], units / threads);
    });

    std::size_t bytes = 0;
    for (const auto& run : runs)
        bytes += run.size();
    std::string out;
    out.reserve(bytes);
    for (const auto& run : runs)
        out += run;
    return out;
}

} // namespace quobit::text
