#pragma once

// Splits text into the lines of a text model as it arrives, piece by piece:
// '\n' and U+2029 end a line, '\r' is dropped wherever it stands, everything
// else (U+2028 included) is kept. A text is one line more than it has breaks.
// The splitter notes how the first line ended ("\r\n", a lone "\r" or
// otherwise), so that a file can be written back with the line ends it came
// with.
//
// A file's text is split with `lone_cr::breaks`: there a '\r' that no '\n'
// follows ends a line too (the line end of classic Mac files), and "\r\n" is
// one break. Dropping it would join every line of such a file into one, and
// saving would write them so. Typed and pasted text keeps the first rule.
//
// A line that lies wholly inside one piece is made once, at its final size,
// straight from the piece; only a line that runs across pieces is gathered
// in a scratch buffer first. So a big text can be decoded into a small
// buffer and split from there, without ever being held whole. The lines lie
// side by side in slabs (`basic_line_slab`): a file of millions of lines is
// a few hundred allocations.

#include "tmvc/basic_line.h"
#include "tmvc/basic_line_slab.h"
#include "tmvc/threads_for_units.h"

#include <algorithm>
#include <cstddef>
#include <future>
#include <iterator>
#include <utility>
#include <vector>

namespace tmvc {

template <class Char>
class basic_line_splitter {
public:
    using line_type = basic_line<Char>;

    // What a '\r' that is not followed by '\n' does.
    enum class lone_cr { dropped, breaks };

    explicit basic_line_splitter(lone_cr mode = lone_cr::dropped) : cr_breaks_(mode == lone_cr::breaks) {}

    // The code units that end a line.
    static bool is_break(Char c) { return c == Char('\n') || c == Char(0x2029); }

    // Room for `count` lines in the result (the text's breaks plus one), so
    // that the line list is allocated once.
    void reserve(std::size_t count) { lines_.reserve(count); }

    // Takes the next piece of the text.
    void append(const Char* first, const Char* last)
    {
        if (first == last)
            return;
        if (std::exchange(cr_open_, false) && *first == Char('\n')) {
            // The '\r' that ended the last piece and this '\n' are one break.
            if (first_break_open_)
                first_break_ = first_break::crlf;
            ++first;
        }
        first_break_open_ = false;
        const Char* const piece = first;
        while (first != last) {
            const Char* end = first;
            std::size_t returns = 0;
            for (; end != last; ++end) {
                const Char c = *end;
                if (is_break(c))
                    break;
                if (c == Char('\r')) {
                    if (cr_breaks_)
                        break;
                    ++returns;
                }
            }
            if (end == last) {
                // The line goes on in the next piece.
                keep_pending(first, end, returns);
                break;
            }
            if (*end == Char('\r')) {
                first = end_line_at_cr(first, end, last);
                continue;
            }
            if (first_break_ == first_break::none) {
                const Char before = end != piece ? end[-1] : last_unit_;
                first_break_ = *end == Char('\n') && before == Char('\r') ? first_break::crlf : first_break::other;
            }
            end_line(first, end, returns);
            first = end + 1;
        }
        last_unit_ = last[-1];
    }

    // Whether the first line break of the text appended so far is "\r\n";
    // false when it is another break or there is none yet. Ask before `finish`.
    bool first_break_is_crlf() const { return first_break_ == first_break::crlf; }

    // Whether the first line break is a lone '\r' (only with `lone_cr::breaks`;
    // a '\r' that ends the text appended so far counts as lone). Ask before
    // `finish`.
    bool first_break_is_cr() const { return first_break_ == first_break::cr; }

    // The lines of everything appended; the splitter is empty afterwards,
    // ready for another text.
    std::vector<line_type> finish()
    {
        lines_.push_back(slab_.make(pending_.data(), pending_.data() + pending_.size()));
        pending_.clear();
        last_unit_ = Char();
        first_break_ = first_break::none;
        first_break_open_ = false;
        cr_open_ = false;
        return std::exchange(lines_, std::vector<line_type>());
    }

private:
    enum class first_break { none, other, crlf, cr };

    // Ends the current line with `[first, cr)`, where `cr` is a '\r' that
    // breaks, and returns where the next line starts: after the '\n' that
    // follows the '\r', if one does. A '\r' at the end of the piece leaves
    // that to the next piece.
    const Char* end_line_at_cr(const Char* first, const Char* cr, const Char* last)
    {
        end_line(first, cr, 0);
        const bool at_piece_end = cr + 1 == last;
        const bool crlf = !at_piece_end && cr[1] == Char('\n');
        if (first_break_ == first_break::none) {
            first_break_ = crlf ? first_break::crlf : first_break::cr;
            first_break_open_ = at_piece_end;
        }
        if (at_piece_end) {
            cr_open_ = true;
            return last;
        }
        return cr + (crlf ? 2 : 1);
    }

    // Ends the current line with `[first, last)`, which holds `returns`
    // carriage returns and no break.
    void end_line(const Char* first, const Char* last, std::size_t returns)
    {
        if (!pending_.empty()) {
            keep_pending(first, last, returns);
            lines_.push_back(slab_.make(pending_.data(), pending_.data() + pending_.size()));
            pending_.clear();
        } else if (returns == 0) {
            lines_.push_back(slab_.make(first, last));
        } else {
            scratch_.clear();
            std::copy_if(first, last, std::back_inserter(scratch_), [](Char c) { return c != Char('\r'); });
            lines_.push_back(slab_.make(scratch_.data(), scratch_.data() + scratch_.size()));
        }
    }

    void keep_pending(const Char* first, const Char* last, std::size_t returns)
    {
        if (returns == 0)
            pending_.insert(pending_.end(), first, last);
        else
            std::copy_if(first, last, std::back_inserter(pending_), [](Char c) { return c != Char('\r'); });
    }

    std::vector<line_type> lines_;
    basic_line_slab<Char> slab_;
    // The start of a line that runs on into the next piece.
    std::vector<Char> pending_;
    // A line without its carriage returns.
    std::vector<Char> scratch_;
    // The last unit of the pieces appended so far: what stands before a break
    // at the start of the next piece.
    Char last_unit_ = Char();
    bool cr_breaks_;
    first_break first_break_ = first_break::none;
    // The last piece ended in a breaking '\r'; a '\n' at the start of the next
    // piece belongs to that break.
    bool cr_open_ = false;
    // ...and that '\r' was the first break, which is "\r\n" if a '\n' follows.
    bool first_break_open_ = false;
};

namespace detail {

template <class Char>
std::vector<basic_line<Char>> split_lines_in_one_go(const Char* first, const Char* last)
{
    basic_line_splitter<Char> splitter;
    splitter.reserve(static_cast<std::size_t>(std::count_if(first, last, basic_line_splitter<Char>::is_break)) + 1);
    splitter.append(first, last);
    return splitter.finish();
}

// Where `threads` parts of `[first, last)`, nearly equal, end: each part but
// the last just after a line break, the last at `last`. Fewer parts where
// the text has too few breaks; one where it has none.
template <class Char>
std::vector<const Char*> ends_of_parts(const Char* first, const Char* last, std::size_t threads)
{
    const auto size = static_cast<std::size_t>(last - first);
    std::vector<const Char*> ends;
    const Char* from = first;
    for (std::size_t i = 1; i < threads && from != last; ++i) {
        const Char* cut = std::max(from, first + static_cast<std::ptrdiff_t>(size / threads * i));
        cut = std::find_if(cut, last, basic_line_splitter<Char>::is_break);
        if (cut == last)
            break;
        from = cut + 1;
        ends.push_back(from);
    }
    ends.push_back(last);
    return ends;
}

} // namespace detail

// The lines of `[first, last)`, split as `basic_line_splitter` splits, in
// consecutive parts: one part, or for a text of many megabytes (a large
// paste, the Undo of a large delete) the parts that threads split side by
// side. Splitting is one heap block per line, and a paste of millions of
// short lines would hold the window for as long as that takes; joined into
// one list by one thread, millions of lines would take new memory once more.
//
// The text is cut just after line breaks. Where a part ends, a break has just
// ended its last line (a '\r' before it is dropped wherever it stands), so the
// parts split exactly as the whole does; the empty line that such a part
// ends with is dropped, since the next part's first line stands for it. No
// part is empty.
template <class Char>
std::vector<std::vector<basic_line<Char>>> split_lines_in_parts(const Char* first, const Char* last)
{
    using line_type = basic_line<Char>;
    const std::size_t threads = threads_for_units(static_cast<std::size_t>(last - first));
    std::vector<std::vector<line_type>> split;
    if (threads < 2) {
        split.push_back(detail::split_lines_in_one_go(first, last));
        return split;
    }

    const std::vector<const Char*> ends = detail::ends_of_parts(first, last, threads);
    std::vector<std::future<std::vector<line_type>>> parts;
    parts.reserve(ends.size());
    const Char* start = first;
    for (const Char* end : ends) {
        parts.push_back(
            std::async(std::launch::async, [start, end] { return detail::split_lines_in_one_go(start, end); }));
        start = end;
    }
    split.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        split.push_back(parts[i].get());
        if (i + 1 < parts.size())
            split.back().pop_back();
    }
    return split;
}

// The lines of `[first, last)`, split as `basic_line_splitter` splits (by
// threads for a text of many megabytes, as `split_lines_in_parts` splits).
template <class Char>
std::vector<basic_line<Char>> split_lines(const Char* first, const Char* last)
{
    auto parts = split_lines_in_parts(first, last);
    if (parts.size() == 1)
        return std::move(parts.front());
    std::size_t count = 0;
    for (const auto& part : parts)
        count += part.size();
    std::vector<basic_line<Char>> lines;
    lines.reserve(count);
    for (auto& part : parts)
        lines.insert(lines.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    return lines;
}

} // namespace tmvc
