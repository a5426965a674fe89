#include "quobit/ui/editor/wrapped_rows.h"

#include "quobit/ui/editor/unbreakable_runs.h"

#include <QPointF>
#include <QString>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace quobit::ui {

namespace {

// A run with no place to break is broken anywhere at once from a row that
// starts this many rows' worth of average characters (and some) before its
// end; the word wrap is left the rows nearer the end, each scanning at most
// that much.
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

// The height that a line takes in the text, as the widget's layout counts
// it: whole pixels, and no less than its ascent and descent where its
// leading is negative (a line holding only an object).
qreal line_step(const QTextLine& line)
{
    return qCeil(line.ascent() + line.descent() + std::max<qreal>(0, line.leading()));
}

// The rows of a block as laid out, and whether they are the word wrap's.
struct rows_made {
    wrapped_rows rows;
    // False when a row broken anywhere reached the end of its run: the
    // word wrap might have ended it elsewhere, and the rows stop there.
    bool exact = true;
};

// Lays out the rows of `layout` at `column` with `option`, as the widget's
// own layout does. A row that starts where a long run of `runs` has
// `runs->least()` characters or more ahead is laid out breaking anywhere:
// the word wrap would find no place to break in the row and break it
// anywhere too, but only after scanning the whole run. The rows that start
// at `word_rows` are left to the word wrap.
rows_made lay_out_rows(QTextLayout& layout, const QTextOption& option, qreal column, qreal left, unbreakable_runs* runs,
                       std::vector<int>& word_rows)
{
    rows_made made;
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    // What the rows not broken anywhere at once are laid out with.
    QTextOption wrapping = option;
    const bool word_or_anywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
    bool breaking_anywhere = false;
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
        line.setPosition(QPointF(left, made.rows.height));
        made.rows.height += line_step(line);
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
                                   qreal column, qreal char_width, qreal left)
{
    std::vector<int> word_rows;
    // Only the word wrap that falls back to breaking anywhere scans for a
    // place to break; a line shorter than a long run has none.
    const auto least = qsizetype(long_run_rows * column / std::max<qreal>(1, char_width)) + long_run_slack;
    if (option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere || column <= 0 || block.length() <= least)
        return lay_out_rows(layout, option, column, left, nullptr, word_rows).rows;
    // The text as laid out, with the input method's pre-edit text in it.
    QString text = block.text();
    if (!layout.preeditAreaText().isEmpty())
        text.insert(layout.preeditAreaPosition(), layout.preeditAreaText());
    unbreakable_runs runs(text, least);
    for (int attempt = 0; attempt < 3 && !runs.empty(); ++attempt) {
        const rows_made made = lay_out_rows(layout, option, column, left, &runs, word_rows);
        if (made.exact)
            return made.rows;
        // A run of characters narrow enough for a row to hold it: again,
        // with that row left to the word wrap.
        runs.rewind();
    }
    return lay_out_rows(layout, option, column, left, nullptr, word_rows).rows;
}

} // namespace quobit::ui
