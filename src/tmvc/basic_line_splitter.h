#pragma once

// Splits text into the lines of a text model as it arrives, piece by piece:
// '\n' and U+2029 end a line, '\r' is dropped wherever it stands, everything
// else (U+2028 included) is kept. A text is one line more than it has breaks.
// The splitter notes how the first line ended ("\r\n" or not), so that a file
// can be written back with the line ends it came with.
//
// A line that lies wholly inside one piece is allocated once, at its final
// size, straight from the piece; only a line that runs across pieces is
// gathered in a scratch buffer first. So a big text can be decoded into a
// small buffer and split from there, without ever being held whole.

#include "tmvc/basic_line.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace tmvc {

template <class Char>
class basic_line_splitter {
public:
    using line_type = basic_line<Char>;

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
        const Char* const piece = first;
        while (first != last) {
            const Char* end = first;
            std::size_t returns = 0;
            for (; end != last; ++end) {
                const Char c = *end;
                if (is_break(c))
                    break;
                if (c == Char('\r'))
                    ++returns;
            }
            if (end == last) {
                // The line goes on in the next piece.
                keep_pending(first, end, returns);
                break;
            }
            if (!first_break_seen_) {
                first_break_seen_ = true;
                const Char before = end != piece ? end[-1] : last_unit_;
                first_break_crlf_ = *end == Char('\n') && before == Char('\r');
            }
            end_line(first, end, returns);
            first = end + 1;
        }
        last_unit_ = last[-1];
    }

    // Whether the first line break of the text appended so far is "\r\n";
    // false when it is another break or there is none yet. Ask before `finish`.
    bool first_break_is_crlf() const { return first_break_crlf_; }

    // The lines of everything appended; the splitter is empty afterwards,
    // ready for another text.
    std::vector<line_type> finish()
    {
        lines_.emplace_back(pending_.data(), pending_.data() + pending_.size());
        pending_.clear();
        last_unit_ = Char();
        first_break_seen_ = false;
        first_break_crlf_ = false;
        return std::exchange(lines_, std::vector<line_type>());
    }

private:
    // Ends the current line with `[first, last)`, which holds `returns`
    // carriage returns and no break.
    void end_line(const Char* first, const Char* last, std::size_t returns)
    {
        if (!pending_.empty()) {
            keep_pending(first, last, returns);
            lines_.emplace_back(pending_.data(), pending_.data() + pending_.size());
            pending_.clear();
        } else if (returns == 0) {
            lines_.emplace_back(first, last);
        } else {
            scratch_.clear();
            std::copy_if(first, last, std::back_inserter(scratch_), [](Char c) { return c != Char('\r'); });
            lines_.emplace_back(scratch_.data(), scratch_.data() + scratch_.size());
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
    // The start of a line that runs on into the next piece.
    std::vector<Char> pending_;
    // A line without its carriage returns.
    std::vector<Char> scratch_;
    // The last unit of the pieces appended so far: what stands before a break
    // at the start of the next piece.
    Char last_unit_ = Char();
    bool first_break_seen_ = false;
    bool first_break_crlf_ = false;
};

// The lines of `[first, last)`, split as `basic_line_splitter` splits.
template <class Char>
std::vector<basic_line<Char>> split_lines(const Char* first, const Char* last)
{
    basic_line_splitter<Char> splitter;
    splitter.reserve(static_cast<std::size_t>(std::count_if(first, last, basic_line_splitter<Char>::is_break)) + 1);
    splitter.append(first, last);
    return splitter.finish();
}

} // namespace tmvc
