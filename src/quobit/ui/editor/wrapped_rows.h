#pragma once

#include <QTextOption>

#include <vector>

class QTextBlock;
class QTextLayout;

namespace quobit::ui {

class character_metrics;

// The rows of a block wrapped at a column as the widgets' own text layout
// wraps them, laid out in time that grows with the block's length.
//
// The word wrap that falls back to breaking anywhere looks for a place to
// break in the whole rest of a run without one at every row it starts in the
// run: a run of n characters (a base64 blob, a hex dump) costs it n² / 2
// characters scanned. A row that starts well inside such a run is laid out
// breaking anywhere at once, which gives the same row without the scan; the
// rows near the run's end are left to the word wrap.
//
// The scan leaves its mark on the widget's row all the same: the row is as
// tall as every run of text it went through makes it (a letter of a taller
// fallback font at the far end of the run makes every row of the run
// taller). A row broken anywhere at once steps down to the next as far as
// that; its own glyphs stand as the text layout placed them in it.
struct wrapped_rows {
    // The option that the widgets' layout lays `block` out with, from the
    // document's `option`: the block's direction, tab stops and alignment,
    // and no wrap where the block's lines must not break.
    static QTextOption block_option(const QTextBlock& block, QTextOption option);

    // Lays out the rows of `block`'s `layout` at `column` with `option`
    // (the layout takes it), each row `left` from the layout's origin, one
    // under the other from its top, as the widgets' layout steps from row
    // to row. `metrics` measures the characters of the layout's font: a
    // block too short for a long run is laid out without looking for one.
    // A row starts at each of `row_starts` (places of the layout, in order)
    // where a row can end there: a row that would reach past one ends at it.
    static wrapped_rows lay_out(QTextLayout& layout, const QTextBlock& block, const QTextOption& option, qreal column,
                                character_metrics& metrics, qreal left = 0, const std::vector<int>& row_starts = {});

    // The rows' height in all, as the widgets' layout steps from row to row.
    qreal height = 0;
    // The widest row's natural width.
    qreal widest = 0;
};

} // namespace quobit::ui
