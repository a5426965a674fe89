#include "quobit/ui/editor/unbreakable_runs.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quobit::ui {

namespace {

// Whether `text` has `least` characters in a row without a space, a tab or
// a line separator: only then can it hold a long run, and the costlier search
// for places to break is made. (Other white space, such as a no-break space,
// may stand inside a run.)
bool has_long_stretch(QStringView text, qsizetype least)
{
    qsizetype stretch = 0;
    for (const QChar c : text) {
        const bool breaks = c == u' ' || c == u'\t' || c == QChar::LineSeparator;
        stretch = breaks ? 0 : stretch + 1;
        if (stretch >= least)
            return true;
    }
    return false;
}

} // namespace

unbreakable_runs::unbreakable_runs(QStringView text, qsizetype least) : least_(std::max<qsizetype>(1, least))
{
    if (text.size() < least_ || !has_long_stretch(text, least_))
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    for (qsizetype boundary = finder.toNextBoundary(); boundary >= 0; boundary = finder.toNextBoundary()) {
        if (boundary <= start)
            continue;
        qsizetype end = boundary;
        while (end > start && text[end - 1].isSpace())
            --end;
        if (end - start >= least_)
            runs_.push_back({start, end});
        start = boundary;
    }
}

qsizetype unbreakable_runs::long_run_end(qsizetype position)
{
    while (next_ < runs_.size() && runs_[next_].end <= position)
        ++next_;
    if (next_ == runs_.size())
        return -1;
    const run& r = runs_[next_];
    return r.start <= position && r.end - position >= least_ ? r.end : -1;
}

} // namespace quobit::ui
