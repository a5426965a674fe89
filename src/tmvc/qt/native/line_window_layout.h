#pragma once

// A document layout that places every line of a text while the widget's
// document holds only a window of them: the document's blocks are the
// text's lines from `first_line()` on, one block a line, and the lines before
// and after the window have their places too (estimated from the text that
// a `line_source` gives), so that the document's size, the scroll bar and
// every place in the text are those of the whole text.
//
// The text view's mirror keeps the window in step with the model and with
// what the view shows. A change that the document makes as a change of the
// text (a block edited, inserted or removed by an edit inside the window) is
// a change of the same lines of the text: the layout follows it by itself.
// Every other change of the lines (an edit outside the window, one too large
// to go into the document) and every move of the window comes between
// `begin_window_change` and `end_window_change`: the changes of the document
// meanwhile only put other lines of the text into its blocks.
//
// A line of megabytes (a minified script, a blob) is held only in part: the
// window may start inside its first line (its first block holds that line
// from `first_column()` on) and end inside its last (the block holds all but
// the last `cut_after()` code units of that line), so that an edit in such a
// line lays out the rows near the view, not the whole line. The rows of the
// parts left out are placed by estimate, and the window's rows keep their
// places when the window moves inside the line.

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace tmvc::qt::native {

class line_source;

class line_window_layout {
public:
    // The most code units that the widget's layout shapes as one part of a
    // run of one character format (see `run_starts`).
    static constexpr std::size_t longest_run = 4096;

    virtual ~line_window_layout() = default;

    // From now on the layout places the lines of `lines` (which must outlive
    // it), the document's blocks being those from line `first` on. Reads
    // every line's length.
    virtual void show_lines_of(const line_source& lines, std::size_t first) = 0;
    // The text's line that the document holds as its first block.
    virtual std::size_t first_line() const = 0;
    // The column of that line where the first block starts: 0 unless the
    // window starts inside the line.
    virtual std::size_t first_column() const = 0;
    // The code units at the end of the last line held that the last block
    // does not hold: 0 unless the window ends inside the line.
    virtual std::size_t cut_after() const = 0;

    // A change of the text or of the window is under way: the document's
    // changes until `end_window_change` put other lines into its blocks and
    // change no line of the text; what the view must draw again and the new
    // size are told at the end, once.
    virtual void begin_window_change() = 0;
    virtual void end_window_change() = 0;
    // During a window change: lines [first, first + removed) of the text
    // have given way to `added` lines, which the source holds now.
    virtual void lines_replaced(std::size_t first, std::size_t removed, std::size_t added) = 0;
    // During a window change: the document's first block is to be line
    // `first` once the document's changes are done.
    virtual void set_first_line(std::size_t first) = 0;
    // During a window change, before the document changes: the document's
    // first block is to be line `first` from column `first_column`, and its
    // last block line `last` without its last `cut_after` code units, once
    // the document's changes are done. What stays in the window keeps its
    // place.
    virtual void set_window(std::size_t first, std::size_t first_column, std::size_t last, std::size_t cut_after) = 0;

    // The places of the text's lines, in the document's coordinates, as laid
    // out or estimated (nothing is laid out to answer): the line at `y` (the
    // first above the text, the last under it) and the top of a line.
    virtual std::size_t line_at(qreal y) const = 0;
    virtual qreal line_top(std::size_t line) const = 0;
    // Where in line `line` the row at `y` starts (`y` inside the line): as
    // laid out where the document holds that part of the line, else
    // estimated from the line's text, at a place where a row may start.
    // The top of the row that holds column `column` of line `line`, as laid
    // out or estimated alike.
    virtual std::size_t column_at(std::size_t line, qreal y) = 0;
    virtual qreal column_top(std::size_t line, std::size_t column) = 0;
    // Whether lines wrap into rows: only then is a long line held in part.
    virtual bool wraps_lines() const = 0;
    // A long line is laid out in pieces, each of which starts a row, so
    // that a part of it that starts where a piece does has the rows of the
    // whole line: the window starts and ends inside such a line only where
    // a piece starts. The start of the piece that holds column `column` of
    // line `line`, and the start of the next piece after `column` (`column`
    // itself where a piece starts there; the line's length after its last
    // piece). A line too short to be cut has one piece.
    virtual std::size_t piece_start(std::size_t line, std::size_t column) = 0;
    virtual std::size_t piece_end(std::size_t line, std::size_t column) = 0;
    // The starts of the runs of one character format that line `line` is
    // given in the document, that reach into its columns from `from` to
    // `to`: that of the run holding `from`, then each after it before `to`,
    // read from the line's text once. The widget's layout shapes a run in
    // parts that it cuts every `longest_run` code units from the run's start,
    // wherever that falls (inside an emoji sequence, which is then drawn as
    // its parts): each run starts where a grapheme cluster does and is at
    // most that long, and those of a long line start at each of its pieces
    // and go on from there, wherever the window starts in the line.
    virtual std::vector<std::size_t> run_starts(std::size_t line, std::size_t from, std::size_t to) = 0;
};

} // namespace tmvc::qt::native
