/*
 * Remembers how each line of a text ended on disk while the text itself uses "\n". The breaks are
 * kept as runs, pairs of a first break index and a kind, sorted by index; a run lasts until the
 * next one starts or, for the last, until `count_`. Reading a file's bytes builds the runs, edits
 * shift them, and writing turns each "\n" back into its own kind. While there are breaks, the
 * first run starts at 0. Edits split runs at their borders and then call `tidy`, which joins equal
 * neighbours again.
 */
#include "quobit/text/line_ends.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace quobit::text {

namespace {

constexpr std::string_view paragraph_separator = "\xE2\x80\xA9";

std::string_view bytes_of(line_end kind)
{
    switch (kind) {
    case line_end::crlf:
        return "\r\n";
    case line_end::cr:
        return "\r";
    case line_end::paragraph:
        return paragraph_separator;
    case line_end::lf:
        break;
    }
    return "\n";
}

// The next "\r" or U+2029 at or after `from`; `last` if none.
const char* next_other_break(const char* from, const char* last)
{
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(last - from)));
    const char* const cr_or_last = cr ? cr : last;
    // E2 starts nothing but U+2000..U+2FFF; the separator is E2 80 A9.
    for (const char* at = from; at < cr_or_last;) {
        const auto* lead = static_cast<const char*>(std::memchr(at, '\xE2', static_cast<std::size_t>(cr_or_last - at)));
        if (!lead)
            break;
        // The three bytes may reach up to `last`, not just to the "\r", so the length is checked
        // before the two bytes after the lead are read.
        if (last - lead >= 3 && lead[1] == '\x80' && lead[2] == '\xA9')
            return lead;
        at = lead + 1;
    }
    return cr_or_last;
}

} // namespace

// With no breaks there is no run, and `kind` lives on only as the fallback for breaks added later.
line_ends::line_ends(line_end kind, std::size_t count) : count_(count), fallback_(kind)
{
    if (count > 0)
        runs_.emplace_back(0, kind);
}

// Jumps from one "\r" or U+2029 to the next and counts the "\n" between them in bulk.
// "a\r\nb\nc\rd" gives the runs (0, crlf), (1, lf), (2, cr) and a count of 3.
line_ends line_ends::of_utf8(std::string_view bytes)
{
    line_ends ends;
    const auto add = [&ends](line_end kind, std::size_t count) {
        if (count == 0)
            return;
        if (ends.runs_.empty() || ends.runs_.back().second != kind)
            ends.runs_.emplace_back(ends.count_, kind);
        ends.count_ += count;
    };
    const char* at = bytes.data();
    const char* const last = at + bytes.size();
    while (at != last) {
        const char* const other = next_other_break(at, last);
        add(line_end::lf, static_cast<std::size_t>(std::count(at, other, '\n')));
        if (other == last)
            break;
        if (*other == '\r') {
            // A "\r\n" is taken as one break and both bytes are skipped, or its "\n" would be
            // counted again as an lf.
            const bool crlf = other + 1 != last && other[1] == '\n';
            add(crlf ? line_end::crlf : line_end::cr, 1);
            at = other + (crlf ? 2 : 1);
        } else {
            add(line_end::paragraph, 1);
            at = other + paragraph_separator.size();
        }
    }
    // A file without breaks gets new ones as a new document does.
    ends.fallback_ = ends.new_line_end();
    return ends;
}

std::size_t line_ends::run_end(std::size_t run) const
{
    return run + 1 < runs_.size() ? runs_[run + 1].first : count_;
}

line_end line_ends::at(std::size_t index) const
{
    if (index >= count_)
        return new_line_end();
    // The first run starting after `index` comes right behind the one that holds it. There is
    // always one before it, as the first run starts at 0.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                        [](std::size_t i, const auto& run) { return i < run.first; });
    return std::prev(after)->second;
}

// The commonest kind wins, and on a tie the one seen first: with one crlf at break 0 and one lf at
// break 1, the answer is crlf. Without breaks it is the fallback.
line_end line_ends::new_line_end() const
{
    // One slot for each `line_end` value, which serves as the index; a new kind needs a larger
    // array.
    constexpr std::size_t kinds = 4;
    std::array<std::size_t, kinds> counts{};
    std::array<std::size_t, kinds> first_seen{};
    first_seen.fill(count_);
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        const auto kind = static_cast<std::size_t>(runs_[run].second);
        counts[kind] += run_end(run) - runs_[run].first;
        first_seen[kind] = std::min(first_seen[kind], runs_[run].first);
    }
    line_end most = fallback_;
    std::size_t most_count = 0;
    std::size_t most_first = count_;
    for (std::size_t kind = 0; kind < kinds; ++kind) {
        if (counts[kind] > most_count
            || (counts[kind] == most_count && counts[kind] > 0 && first_seen[kind] < most_first)) {
            most = static_cast<line_end>(kind);
            most_count = counts[kind];
            most_first = first_seen[kind];
        }
    }
    return most;
}

// Makes a run start exactly at `index`, which must be below `count_`. One lf run from 0 split at 2
// becomes (0, lf), (2, lf), equal neighbours that stay until `tidy`.
void line_ends::split_at(std::size_t index)
{
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                        [](std::size_t i, const auto& run) { return i < run.first; });
    const auto run = std::prev(after);
    if (run->first != index)
        runs_.insert(after, {index, run->second});
}

std::pair<line_ends::run_list::iterator, line_ends::run_list::iterator> line_ends::split_out(std::size_t line,
                                                                                             std::size_t count)
{
    split_at(line);
    if (line + count < count_)
        split_at(line + count);
    // Looked up only after both splits, since an insertion into the vector invalidates earlier
    // iterators.
    const auto first = std::lower_bound(runs_.begin(), runs_.end(), line,
                                        [](const auto& run, std::size_t i) { return run.first < i; });
    const auto last = std::lower_bound(first, runs_.end(), line + count,
                                       [](const auto& run, std::size_t i) { return run.first < i; });
    return {first, last};
}

void line_ends::tidy()
{
    std::vector<std::pair<std::size_t, line_end>> kept;
    kept.reserve(runs_.size());
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        if (run_end(run) == runs_[run].first)
            continue;
        if (kept.empty() || kept.back().second != runs_[run].second)
            kept.push_back(runs_[run]);
    }
    runs_ = std::move(kept);
}

void line_ends::inserted(std::size_t line, std::size_t count)
{
    if (count == 0)
        return;
    // Chosen before the runs move, because the choice counts breaks from the run starts and
    // `count_`.
    const line_end kind = new_line_end();
    line = std::min(line, count_);
    if (line < count_)
        split_at(line);
    auto at = std::lower_bound(runs_.begin(), runs_.end(), line,
                               [](const auto& run, std::size_t i) { return run.first < i; });
    // The run that starts at `line` moves too: the break that was there now follows the new ones.
    for (auto later = at; later != runs_.end(); ++later)
        later->first += count;
    runs_.insert(at, {line, kind});
    count_ += count;
    tidy();
}

// Cuts out the runs of the erased breaks and moves later ones down. With lf from 0, crlf from 2,
// lf from 3 and 5 breaks, erasing break 2 leaves two lf runs, which `tidy` joins into one of 4
// breaks.
void line_ends::erased(std::size_t line, std::size_t count)
{
    if (line >= count_ || count == 0)
        return;
    count = std::min(count, count_ - line);
    const auto [first, last] = split_out(line, count);
    const auto kept = runs_.erase(first, last);
    for (auto later = kept; later != runs_.end(); ++later)
        later->first -= count;
    count_ -= count;
    tidy();
}

// The result is shorter than `count` when the breaks run out: of 5 breaks, asking for 4 from index
// 3 gives 2.
tmvc::break_kinds line_ends::kinds(std::size_t line, std::size_t count) const
{
    tmvc::break_kinds out;
    if (line >= count_)
        return out;
    count = std::min(count, count_ - line);
    out.reserve(count);
    auto run = std::prev(
        std::upper_bound(runs_.begin(), runs_.end(), line, [](std::size_t i, const auto& r) { return i < r.first; }));
    for (std::size_t index = line; index < line + count; ++run) {
        const std::size_t end = std::min(run_end(static_cast<std::size_t>(run - runs_.begin())), line + count);
        out.insert(out.end(), end - index, static_cast<std::uint8_t>(run->second));
        index = end;
    }
    return out;
}

void line_ends::assign(std::size_t line, const tmvc::break_kinds& kinds)
{
    if (line >= count_ || kinds.empty())
        return;
    const std::size_t count = std::min(kinds.size(), count_ - line);
    const auto [first, last] = split_out(line, count);
    std::vector<std::pair<std::size_t, line_end>> given;
    for (std::size_t i = 0; i < count; ++i) {
        // A value beyond the last kind becomes lf, so that no invalid `line_end` enters the runs,
        // where it would index past the counts in `new_line_end`.
        const auto kind =
            kinds[i] <= static_cast<std::uint8_t>(line_end::paragraph) ? static_cast<line_end>(kinds[i]) : line_end::lf;
        if (given.empty() || given.back().second != kind)
            given.emplace_back(line + i, kind);
    }
    runs_.insert(runs_.erase(first, last), given.begin(), given.end());
    tidy();
}

tmvc::break_kinds line_ends::kinds_of(const tmvc::range& r) const
{
    return kinds(r.start.line, r.end.line - r.start.line);
}

void line_ends::restore(const tmvc::range& r, const tmvc::break_kinds& kinds)
{
    // Kinds that don't match the range's breaks one for one are ignored, and the present ones
    // stay.
    if (kinds.size() == r.end.line - r.start.line)
        assign(r.start.line, kinds);
}

// Expects "\n" breaks in `utf8`, in the order of the runs. The early return also asks for the
// new-break kind, since a text without runs may still have a fallback other than lf.
std::string line_ends::write(std::string utf8) const
{
    // Every break, and any the text has beyond those told, a "\n".
    if (new_line_end() == line_end::lf
        && std::all_of(runs_.begin(), runs_.end(), [](const auto& run) { return run.second == line_end::lf; }))
        return utf8;
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8);
    std::size_t index = 0;
    std::size_t from = 0;
    for (std::size_t feed = utf8.find('\n'); feed != std::string::npos; feed = utf8.find('\n', from)) {
        out.append(utf8, from, feed - from);
        // Past the last known break, `at` answers with the kind for new breaks.
        out += bytes_of(at(index++));
        from = feed + 1;
    }
    out.append(utf8, from, std::string::npos);
    return out;
}

} // namespace quobit::text
