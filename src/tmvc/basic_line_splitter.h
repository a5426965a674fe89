#pragma once

// Splits text into the lines of a text model as it arrives, piece by piece:
// '\n' and U+2029 end a line, '\r' is dropped wherever it stands, everything
// else (U+2028 included) is kept. A text is one line more than it has breaks.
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
                return;
            }
            end_line(first, end, returns);
            first = end + 1;
        }
    }

    // The lines of everything appended; the splitter is empty afterwards.
    std::vector<line_type> finish()
    {
        lines_.emplace_back(pending_.data(), pending_.data() + pending_.size());
        pending_.clear();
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
