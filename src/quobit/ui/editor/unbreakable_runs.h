#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace quobit::ui {

// The runs of a line's text that hold no place to break (base64 blobs, hex
// dumps, minified code) and are at least `least` characters long.
//
// The widget's word wrap looks for a place to break in the whole run at each
// row that starts in such a run, and breaks anywhere only once it has found
// none: a run of n characters costs it n² / 2 characters scanned. A row that
// starts well inside a long run can be laid out breaking anywhere from the
// start, which gives the same row without the scan; these runs tell where.
//
// The places to break are Unicode's line breaks as QTextBoundaryFinder finds
// them, which is how the widget's layout finds them too. A run does not
// count the white space at its end: the widget lets spaces hang past the
// column, so a row may end in them.
class unbreakable_runs {
public:
    // Finds the runs of `text`; a text shorter than `least` has none and is
    // not scanned.
    unbreakable_runs(QStringView text, qsizetype least);

    bool empty() const { return runs_.empty(); }
    qsizetype least() const { return least_; }

    // The end of the run holding `position` when at least `least` characters
    // of it start there; -1 when there is no such run. Asked in increasing
    // positions, the calls take the number of runs in all.
    qsizetype long_run_end(qsizetype position);
    // For asking from the start again.
    void rewind() { next_ = 0; }

private:
    struct run {
        qsizetype start;
        qsizetype end;
    };

    qsizetype least_;
    std::vector<run> runs_;
    // The first run that does not end at or before the last position asked.
    std::size_t next_ = 0;
};

} // namespace quobit::ui
