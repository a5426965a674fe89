#pragma once

#include <QStringView>

#include <cstddef>
#include <vector>

namespace quobit::ui {

// A long line cut into pieces of about `piece_units` code units, each of
// which starts a row: the editor lays out such a line a part at a time (the
// rows near the view), and a part that starts where a piece does wraps
// into the same rows as the whole line does there, wherever the part ends
// or starts. So moving the part that is laid out never moves a row.
//
// Each piece's start is found from the start of the piece before it and the
// text after that only: an edit moves the pieces after it, never those
// before. A piece ends after a space near its length where there is one,
// else between grapheme clusters, else (a letter under thousands of marks,
// which is one cluster) at its length, never between the halves of a
// surrogate pair. Clusters are those of the toolkit's grapheme rules (as
// QTextBoundaryFinder tells them), which are asked about the few hundred
// units before a piece's length only: a line of millions of units is cut
// without reading it all.
class line_pieces {
public:
    // The length of a piece, before it is cut back to a place where a row
    // may start; lines at least `long_line` long are cut into pieces.
    static constexpr std::size_t piece_units = 8192;
    static constexpr std::size_t long_line = std::size_t(1) << 16;

    // Whether a grapheme cluster surely starts at `at` of `text` (0 < `at`
    // < its length), read no further back than `floor`, where one starts:
    // false inside a cluster, and where that is not known within a few
    // dozen units back (after a cluster that long, or inside a run of
    // thousands of regional indicators).
    static bool starts_cluster(QStringView text, std::size_t at, std::size_t floor = 0);

    static constexpr std::size_t none = std::size_t(-1);

    // The nearest place at or before `column`, and after `floor` (where one
    // starts), where a cluster surely starts, looked for at most `reach`
    // units back; `none` when none is.
    static std::size_t cluster_start_before(QStringView text, std::size_t column, std::size_t floor, std::size_t reach);

    // The start of the piece after the one that starts at `from`; the
    // text's length when that piece reaches the end.
    static std::size_t next_piece(QStringView text, std::size_t from);

    // The start of the piece that holds `column`, counted from the text's
    // start (or from `from`, a piece's start before `column`).
    static std::size_t piece_start(QStringView text, std::size_t column, std::size_t from = 0);

    // The starts of the pieces after the first, in order, counted from the
    // text's start.
    static std::vector<std::size_t> starts_after_first(QStringView text);
};

} // namespace quobit::ui
