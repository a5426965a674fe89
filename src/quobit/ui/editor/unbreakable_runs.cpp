#include "quobit/ui/editor/unbreakable_runs.h"

#include "quobit/ui/editor/character_metrics.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace quobit::ui {

namespace {

// White space after which the widgets' layout may end a row, whatever
// Unicode says of the characters after it: every space but the no-break
// ones, a tab and a line separator.
bool is_breakable_space(char16_t unit)
{
    if (unit < 0x80)
        return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
    const QChar c(unit);
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

// Korean letters (syllables and jamo), which the widgets' layout breaks as
// Latin letters: only at spaces, as Korean is written.
bool breaks_as_a_letter(char16_t unit)
{
    return (unit >= 0x1100 && unit <= 0x11FF) || (unit >= 0x3131 && unit <= 0x318E)
        || (unit >= 0xA960 && unit <= 0xA97F) || (unit >= 0xAC00 && unit <= 0xD7FF);
}

// Whether `text` has `least` characters in a row without a space that may
// break: only then can it hold a long run, and the costlier search for
// places to break is made.
bool has_long_stretch(QStringView text, qsizetype least)
{
    qsizetype stretch = 0;
    for (const QChar c : text) {
        stretch = is_breakable_space(c.unicode()) ? 0 : stretch + 1;
        if (stretch >= least)
            return true;
    }
    return false;
}

// The last place in the run [start, end) of `text` with at least
// `least_width` of characters from there to the run's end; -1 when all of
// the run is narrower.
qsizetype last_long_place(QStringView text, qsizetype start, qsizetype end, qreal least_width,
                          const character_metrics& metrics)
{
    qreal width = 0;
    for (qsizetype i = end; i > start;) {
        char32_t c = text[--i].unicode();
        if (QChar::isLowSurrogate(c) && i > start && QChar::isHighSurrogate(text[i - 1].unicode()))
            c = QChar::surrogateToUcs4(text[--i].unicode(), char16_t(c));
        width += metrics.at(c).advance;
        if (width >= least_width)
            return i;
    }
    return -1;
}

} // namespace

std::vector<qsizetype> unbreakable_runs::places_to_break(QStringView text)
{
    // Korean letters are looked at as Latin ones, which break alike.
    QString as_letters;
    QStringView scanned = text;
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return breaks_as_a_letter(c.unicode()); })) {
        as_letters = text.toString();
        for (QChar& c : as_letters) {
            if (breaks_as_a_letter(c.unicode()))
                c = QLatin1Char('a');
        }
        scanned = as_letters;
    }
    std::vector<qsizetype> places;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, scanned);
    qsizetype boundary = finder.toNextBoundary();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // After a run of spaces.
        if (is_breakable_space(text[i].unicode())
            && (i + 1 == text.size() || !is_breakable_space(text[i + 1].unicode())))
            places.push_back(i + 1);
        while (boundary >= 0 && boundary <= i + 1) {
            if (boundary > 0 && (places.empty() || places.back() < boundary))
                places.push_back(boundary);
            boundary = finder.toNextBoundary();
        }
    }
    return places;
}

qsizetype unbreakable_runs::least_length(qreal least_width, const character_metrics& metrics)
{
    // No character is three times as wide as the font's average.
    return std::max<qsizetype>(1, qsizetype(least_width / (3 * metrics.average_width())));
}

template <class Found>
void unbreakable_runs::find_runs(QStringView text, qsizetype least, Found found)
{
    if (text.size() < least || !has_long_stretch(text, least))
        return;
    qsizetype start = 0;
    for (const qsizetype place : places_to_break(text)) {
        qsizetype end = place;
        while (end > start && is_breakable_space(text[end - 1].unicode()))
            --end;
        if (end - start >= least && !found(start, end))
            return;
        start = place;
    }
}

bool unbreakable_runs::holds_run(QStringView text, qsizetype length)
{
    bool held = false;
    find_runs(text, length, [&](qsizetype, qsizetype) {
        held = true;
        return false;
    });
    return held;
}

unbreakable_runs::unbreakable_runs(QStringView text, qreal least_width, character_metrics& metrics)
{
    bool measured = false;
    find_runs(text, least_length(least_width, metrics), [&](qsizetype start, qsizetype end) {
        if (!std::exchange(measured, true))
            metrics.measure(text);
        const qsizetype last_long = last_long_place(text, start, end, least_width, metrics);
        if (last_long >= 0)
            runs_.push_back({start, last_long, end});
        return true;
    });
}

qsizetype unbreakable_runs::long_run_end(qsizetype position)
{
    while (next_ < runs_.size() && runs_[next_].end <= position)
        ++next_;
    if (next_ == runs_.size())
        return -1;
    const run& r = runs_[next_];
    return r.start <= position && position <= r.last_long ? r.end : -1;
}

} // namespace quobit::ui
