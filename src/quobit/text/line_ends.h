#pragma once

#include "quobit/text/line_end.h"
#include "tmvc/break_kind_keeper.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quobit::text {

// The end of every line of a text file, in the order of the line breaks, so
// that a file opened and saved comes back byte for byte and an edit changes
// the ends of no line the user did not touch.
//
// Every break that the loader splits a file's lines at has its own kind: "\n",
// "\r\n", a lone "\r" (a classic Mac file's line end, or a stray one inside a
// line of another file) and U+2029. So a stray "\r" or U+2029 is a line end
// of its own kind, shown as a line break and written back as it was.
//
// The ends follow the edits of the text: `inserted` and `erased` are told
// which breaks came and went. A new break takes the kind most of the breaks
// have (the earliest of those that tie), or in a text without breaks the
// kind it was made with ("\n" for a new document). A break that comes back
// (Undo, Redo, a rejected change) is given back the kind it had (`assign`,
// from what `kinds` told when it went).
//
// Held as runs of breaks of one kind: a file whose lines all end alike is one
// run, whatever its size.
class line_ends final : public tmvc::break_kind_keeper {
public:
    // No breaks; new ones take `kind`.
    explicit line_ends(line_end kind = line_end::lf) : fallback_(kind) {}
    // `count` breaks of `kind`.
    line_ends(line_end kind, std::size_t count);

    // The breaks of a file's UTF-8 text (no byte-order mark), as the loader
    // splits its lines.
    static line_ends of_utf8(std::string_view bytes);

    // The number of breaks: the text's lines less one.
    std::size_t size() const { return count_; }
    // The kind of the break after line `index`; a break not held (a text
    // edited past what it was told) has the kind of a new break.
    line_end at(std::size_t index) const;
    // The kind a new break takes.
    line_end new_line_end() const;

    // `count` new breaks now end lines `line` to `line + count - 1`; the break
    // that ended line `line` ends line `line + count`.
    void inserted(std::size_t line, std::size_t count);
    // The breaks after lines `line` to `line + count - 1` are gone; line
    // `line` now ends with the break that ended line `line + count`.
    void erased(std::size_t line, std::size_t count);

    // The kinds of the `count` breaks after lines `line` on, as the undo
    // history keeps them.
    tmvc::break_kinds kinds(std::size_t line, std::size_t count) const;
    // The breaks after lines `line` on take `kinds` (those beyond the last
    // break are left out).
    void assign(std::size_t line, const tmvc::break_kinds& kinds);

    // The same for the breaks inside a range of the text, for its undo history.
    tmvc::break_kinds kinds_of(const tmvc::range& r) const override;
    void restore(const tmvc::range& r, const tmvc::break_kinds& kinds) override;

    // `utf8` (lines joined by '\n', no '\n' inside a line) with every '\n'
    // written as the break it is.
    std::string write(std::string utf8) const;

private:
    using run_list = std::vector<std::pair<std::size_t, line_end>>;

    // Makes a run start at `index` (below `count_`).
    void split_at(std::size_t index);
    // The runs that hold exactly the `count` breaks from `line` on (split
    // where needed), as [first, last).
    std::pair<run_list::iterator, run_list::iterator> split_out(std::size_t line, std::size_t count);
    // Joins neighbouring runs of one kind and drops empty ones.
    void tidy();
    std::size_t run_end(std::size_t run) const;

    // (first break, kind), by first break; together they cover [0, count_).
    run_list runs_;
    std::size_t count_ = 0;
    line_end fallback_;
};

} // namespace quobit::text
