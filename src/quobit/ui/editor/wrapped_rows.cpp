#include "quobit/ui/editor/wrapped_rows.h"

#include "quobit/ui/editor/character_metrics.h"
#include "quobit/ui/editor/unbreakable_runs.h"

#include <QPointF>
#include <QString>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <vector>

namespace quobit::ui {

namespace {

// A run with no place to break is broken anywhere at once from a row that
// starts this many rows' width (and some characters) before its end; the
// word wrap is left the rows nearer the end, each scanning at most that
// much.
constexpr qreal long_run_rows = 4;
constexpr qsizetype long_run_slack = 64;

// The horizontal alignment of a line in the direction of its block.
Qt::Alignment visual_alignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

// A row as laid out: its metrics, and the end of the long run it was broken
// anywhere in (-1 for a row of the word wrap).
struct row_laid_out {
    character_metrics::row_metrics metrics;
    qsizetype run_end;
};

// Whether `row` holds more than white space past `run_end`.
bool reaches_past(QStringView text, const QTextLine& row, qsizetype run_end)
{
    const qsizetype end = std::min<qsizetype>(row.textStart() + row.textLength(), text.size());
    for (qsizetype i = run_end; i < end; ++i) {
        if (!text[i].isSpace())
            return true;
    }
    return false;
}

// The rows of a block as laid out, and whether they are the word wrap's.
struct rows_made {
    wrapped_rows rows;
    // False when a row broken anywhere reached the end of its run, or the
    // word wrap's row after it went past it: the word wrap might have ended
    // it elsewhere, or made the rows of the run taller, and the rows stop
    // there.
    bool exact = true;
};

// Places the rows of `layout` one under the other, `left` from its origin,
// and returns their height: a row steps down as far as its metrics take it
// (its leading counted even when negative), a row broken anywhere in a long
// run as far as those of every row after it in the run, to the word wrap's
// first (which the word wrap made as tall as the rest of the run), as the
// widget's row went through all of that. The rows end where the lowest
// reaches, its leading counted only when positive, as the widget's block
// ends.
qreal place_rows(QTextLayout& layout, const std::vector<row_laid_out>& rows, qreal left)
{
    std::vector<qreal> steps(rows.size());
    character_metrics::row_metrics after;
    for (std::size_t i = rows.size(); i-- > 0;) {
        character_metrics::row_metrics counted = rows[i].metrics;
        if (rows[i].run_end >= 0 && i + 1 < rows.size())
            counted = counted.combined(after);
        steps[i] = counted.step();
        after = counted;
    }
    qreal y = 0;
    qreal bottom = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTextLine line = layout.lineAt(int(i));
        line.setPosition(QPointF(left, y));
        bottom = std::max(bottom, y + line.height());
        y += steps[i];
    }
    return std::max(y, bottom);
}

// Lays `row` out again to end at `end`, a place inside it, breaking it
// anywhere: as many glyphs as reach `end` and no further. False, the row as
// it was, where no row ends there (`end` inside a cluster).
bool end_row_at(QTextLayout& layout, QTextLine& row, int end, qreal column, const QTextOption& anywhere)
{
    const QTextOption option = layout.textOption();
    layout.setTextOption(anywhere);
    const auto reach = [&](int glyphs) {
        row.setNumColumns(glyphs, column);
        return row.textStart() + row.textLength();
    };
    // The most glyphs that end at `end` or before it.
    int low = 1;
    int high = end - row.textStart();
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (reach(middle) <= end)
            low = middle;
        else
            high = middle - 1;
    }
    const bool ended = reach(low) <= end;
    layout.setTextOption(option);
    if (!ended)
        row.setLineWidth(column);
    return ended;
}

// Lays out the rows of `layout` (over `text`) at `column` with `option`, as
// the widget's own layout does. A row that starts where a long run of
// `runs` has enough ahead is laid out breaking anywhere: the word wrap
// would find no place to break in the row and break it anywhere too, but
// only after scanning the whole run. The rows that start at `word_rows` are
// left to the word wrap.
rows_made lay_out_rows(QTextLayout& layout, QStringView text, const QTextOption& option, qreal column, qreal left,
                       unbreakable_runs* runs, std::vector<int>& word_rows, const std::vector<int>& row_starts)
{
    auto next_start = row_starts.begin();
    rows_made made;
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    // What the rows not broken anywhere at once are laid out with.
    QTextOption wrapping = option;
    const bool word_or_anywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
    bool breaking_anywhere = false;
    std::vector<row_laid_out> rows;
    int start = 0;
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        const bool word_row = std::find(word_rows.begin(), word_rows.end(), start) != word_rows.end();
        const qsizetype run_end = runs && !word_row ? runs->long_run_end(start) : -1;
        if ((run_end >= 0) != breaking_anywhere) {
            breaking_anywhere = run_end >= 0;
            layout.setTextOption(breaking_anywhere ? anywhere : wrapping);
        }
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(column);
        // Something wider than the column (a character, an object) keeps
        // its row as wide as it is, broken anywhere after it.
        const bool too_wide = line.naturalTextWidth() > column;
        if (too_wide) {
            if (word_or_anywhere)
                layout.setTextOption(anywhere);
            line.setLineWidth(std::max(line.naturalTextWidth(), column));
        }
        // A row that reaches past a place where one must start ends there.
        while (next_start != row_starts.end() && *next_start <= line.textStart())
            ++next_start;
        if (next_start != row_starts.end() && line.textStart() + line.textLength() > *next_start
            && !end_row_at(layout, line, *next_start, column, anywhere))
            ++next_start;
        // The word wrap's row after rows broken anywhere in a run holds the
        // rest of the run, and no more than it, as the widget's does.
        if (!breaking_anywhere && !rows.empty() && rows.back().run_end >= 0
            && reaches_past(text, line, rows.back().run_end)) {
            word_rows.push_back(layout.lineAt(layout.lineCount() - 2).textStart());
            made.exact = false;
            break;
        }
        rows.push_back({character_metrics::row_metrics::of(line), breaking_anywhere ? run_end : -1});
        made.rows.widest = std::max(made.rows.widest, line.naturalTextWidth());
        start = line.textStart() + line.textLength();
        if (breaking_anywhere && start >= run_end) {
            word_rows.push_back(line.textStart());
            made.exact = false;
            break;
        }
        if (too_wide && word_or_anywhere) {
            // The widgets' layout wraps the rest of such a block at words
            // only, each word too wide for the column in a row of its own
            // as wide as it is; so do these rows.
            wrapping.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(wrapping);
            runs = nullptr;
            breaking_anywhere = false;
        }
    }
    layout.endLayout();
    layout.setTextOption(option);
    if (made.exact)
        made.rows.height = place_rows(layout, rows, left);
    return made;
}

} // namespace

QTextOption wrapped_rows::block_option(const QTextBlock& block, QTextOption option)
{
    const QTextBlockFormat format = block.blockFormat();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    option.setAlignment(visual_alignment(
        direction, format.hasProperty(QTextFormat::BlockAlignment) ? format.alignment() : option.alignment()));
    if (format.nonBreakableLines())
        option.setWrapMode(QTextOption::ManualWrap);
    return option;
}

wrapped_rows wrapped_rows::lay_out(QTextLayout& layout, const QTextBlock& block, const QTextOption& option,
                                   qreal column, character_metrics& metrics, qreal left,
                                   const std::vector<int>& row_starts)
{
    std::vector<int> word_rows;
    // Only the word wrap that falls back to breaking anywhere scans for a
    // place to break; a line shorter than a long run has none.
    const qreal least_width = long_run_rows * column + long_run_slack * metrics.average_width();
    QString text;
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere && column > 0
        && block.length() > unbreakable_runs::least_length(least_width, metrics)) {
        // The text as laid out, with the input method's pre-edit text in it.
        text = block.text();
        if (!layout.preeditAreaText().isEmpty())
            text.insert(layout.preeditAreaPosition(), layout.preeditAreaText());
    }
    unbreakable_runs runs(text, least_width, metrics);
    for (int attempt = 0; attempt < 3 && !runs.empty(); ++attempt) {
        const rows_made made = lay_out_rows(layout, text, option, column, left, &runs, word_rows, row_starts);
        if (made.exact)
            return made.rows;
        // A run of characters narrower than measured: again, with that row
        // left to the word wrap.
        runs.rewind();
    }
    return lay_out_rows(layout, text, option, column, left, nullptr, word_rows, row_starts).rows;
}

} // namespace quobit::ui
