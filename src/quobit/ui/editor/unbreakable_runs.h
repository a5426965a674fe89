#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace quobit::ui {

class character_metrics;

// The runs of a line's text that hold no place to break (base64 blobs, hex
// dumps, minified code, Korean written without spaces) and are at least
// `least_width` pixels wide.
//
// The widget's word wrap looks for a place to break in the whole run at each
// row that starts in such a run, and breaks anywhere only once it has found
// none: a run of n characters costs it n² / 2 characters scanned. A row that
// starts well inside a long run can be laid out breaking anywhere from the
// start, which gives the same row without the scan; these runs tell where.
//
// The places to break are those of the widget's text layout: Unicode's line
// breaks as QTextBoundaryFinder finds them, but with Korean letters breaking
// as Latin ones do (only at spaces, as Korean is written), and after every
// space that may break (not a no-break space), whatever the characters after
// it. A run does not count the white space at its end: the widget lets
// spaces hang past the column, so a row may end in them.
class unbreakable_runs {
public:
    // Finds the runs of `text`, measured with `metrics`; a text without
    // `least_width` of characters in a row between spaces is not scanned.
    unbreakable_runs(QStringView text, qreal least_width, character_metrics& metrics);

    // Whether `text` holds a run of at least `length` characters.
    static bool holds_run(QStringView text, qsizetype length);
    // The fewest characters that a run `least_width` wide takes: a text
    // shorter than that has none.
    static qsizetype least_length(qreal least_width, const character_metrics& metrics);
    // The places where the widget's text layout may end a row in `text`
    // (each the place of the character after the break), in order.
    static std::vector<qsizetype> places_to_break(QStringView text);

    bool empty() const { return runs_.empty(); }

    // The end of the run holding `position` when at least `least_width` of
    // it lies between there and its end; -1 when there is no such run.
    // Asked in increasing positions, the calls take the number of runs in
    // all.
    qsizetype long_run_end(qsizetype position);
    // For asking from the start again.
    void rewind() { next_ = 0; }

private:
    // Calls `found(start, end)` for each run of `text` of at least `least`
    // characters, in order, until it returns false.
    template <class Found>
    static void find_runs(QStringView text, qsizetype least, Found found);

    struct run {
        qsizetype start;
        // Where less than `least_width` of it is left, and its end.
        qsizetype last_long;
        qsizetype end;
    };

    std::vector<run> runs_;
    // The first run that does not end at or before the last position asked.
    std::size_t next_ = 0;
};

} // namespace quobit::ui
