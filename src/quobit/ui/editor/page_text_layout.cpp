#include "quobit/ui/editor/page_text_layout.h"

#include "quobit/ui/editor/laid_out_block.h"
#include "quobit/ui/editor/line_pieces.h"
#include "quobit/ui/editor/wrapped_rows.h"

#include "tmvc/qt/native/line_source.h"
#include "tmvc/qt/native/preedit_places.h"
#include "tmvc/qt/native/text_option.h"
#include "tmvc/reentrancy_guard.h"
#include "utf/utf16.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace quobit::ui {

namespace {

// Far enough to the right and down for anything shown.
constexpr qreal far_away = 1e12;
// The scroll bars count in int: no text is taller than this.
constexpr qreal tallest = 2e9;
// A change of at most this many lines of at most this many characters in all
// is laid out at once, as the widget's own layout does: its lines keep their
// heights, and the view does not wobble while the user types.
constexpr std::size_t small_change_blocks = 8;
constexpr qint64 small_change_length = 20000;
// Of the lines that a change of the line source gives, so many code units are
// measured from their text at once (the lines of an edit, the first screens
// of a file); the rest are guessed from their lengths and measured on later
// turns, a slice of so many milliseconds at a time, short enough that keys
// and paints go between them unfelt.
constexpr std::size_t measured_at_once = std::size_t(1) << 16;
constexpr qint64 measuring_slice_ms = 8;
// Past so many lines given at once (a file opened, a paste or an Undo of
// megabytes), the lines after those measured at once are one run, each
// estimated alike from the lengths of a sample of them: the lines given
// cost a step per chunk, not one per line, and are measured one by one on
// later turns.
constexpr std::size_t lines_in_a_run = std::size_t(1) << 16;
constexpr std::size_t run_samples = 256;
// The average width of the pieces between the places where a row may end
// in a line guessed from its length, in characters: words, about.
constexpr double guessed_piece = 6;

bool wraps(const QTextOption& option, qreal column)
{
    return column > 0 && option.wrapMode() != QTextOption::NoWrap && option.wrapMode() != QTextOption::ManualWrap;
}

// The rows that a line of `width` pixels in one row, with `breaks` line
// separators in it, is estimated to take before it is laid out. A line
// wider than the column wraps where it may break (between words, at a tab,
// between ideographs): every row but the last is left short by about a third
// of the line's average piece between two such places (`piece`; the space
// at a row's end hangs past the column, which leaves less short than half).
// Each piece of the line between separators wraps on its own and rounds up
// to whole rows: half a row a piece is counted for that where their widths
// are not known apart.
double estimated_rows(double width, double piece, std::uint32_t breaks, qreal column, bool wrapped)
{
    const double pieces = double(breaks) + 1;
    if (!wrapped)
        return pieces;
    if (breaks == 0 && width <= column)
        return 1;
    // A run longer than a row breaks anywhere, leaving no room.
    const double short_by = piece < column ? piece / 3 : 0;
    return std::max(pieces, std::ceil((width - pieces * short_by) / (column - short_by) + (pieces - 1) / 2));
}

// Characters between which a row may end without a space: ideographs,
// kana, the fullwidth forms and those beyond the basic plane (emoji, most
// often). Korean letters are not among them: they break at spaces only, as
// Latin letters do.
bool breaks_around(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x3130) || (c >= 0x3190 && c <= 0x33FF)
        || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || c > 0xFFFF;
}

// The runs of text that the text layout shapes apart (a script's
// characters with the common ones among them, cut at tabs, line separators
// and every 4096 characters) whose rows come out taller than a row of the
// font's own: every row that holds some of such a run is as tall.
struct tall_runs {
    qreal width = 0;
    std::uint32_t count = 0;
    character_metrics::row_metrics row;
};

// The script runs should be cut where the text layout cuts its items.
constexpr qsizetype longest_run = 4096;

// The emoji sequence that starts at `unit` (`character_metrics::emoji_sequence`),
// as measured: its length in code units, 0 where none starts, and how it is
// drawn (an advance below zero where it is not measured).
struct emoji_drawn {
    qsizetype length = 0;
    character_metrics::character drawn;
};

emoji_drawn emoji_at(const char16_t* unit, const char16_t* end, const character_metrics& metrics)
{
    if (!character_metrics::may_start_emoji(*unit))
        return {};
    const qsizetype length = character_metrics::emoji_sequence(QStringView(unit, end));
    if (length == 0)
        return {};
    return {length, metrics.sequence_at(QStringView(unit, length))};
}

tall_runs tall_runs_of(QStringView text, const character_metrics& metrics)
{
    tall_runs tall;
    const qreal plain = metrics.plain_row().step();
    character_metrics::row_metrics row;
    qreal width = 0;
    qsizetype length = 0;
    int script = -1;
    const auto end_run = [&] {
        if (length > 0 && row.step() > plain) {
            tall.row = tall.count ? tall.row.combined(row) : row;
            tall.width += width;
            ++tall.count;
        }
        row = {};
        width = 0;
        length = 0;
        script = -1;
    };
    const auto* unit = text.utf16();
    const auto* const end = unit + text.size();
    while (unit != end) {
        char32_t c = *unit++;
        if (c == u'\t' || c == QChar::LineSeparator) {
            end_run();
            continue;
        }
        // An emoji sequence is drawn as one, in the emoji's run.
        const emoji_drawn sequence = emoji_at(unit - 1, end, metrics);
        if (sequence.length > 0 && sequence.drawn.advance >= 0) {
            if (length >= longest_run)
                end_run();
            row = length > 0 ? row.combined(metrics.row(sequence.drawn.row)) : metrics.row(sequence.drawn.row);
            width += sequence.drawn.advance;
            length += sequence.length;
            unit += sequence.length - 1;
            continue;
        }
        if (QChar::isHighSurrogate(c) && unit != end && QChar::isLowSurrogate(*unit))
            c = QChar::surrogateToUcs4(char16_t(c), *unit++);
        const QChar::Script own = QChar::script(c);
        const bool has_script = own != QChar::Script_Common && own != QChar::Script_Inherited;
        if ((has_script && script >= 0 && own != script) || length >= longest_run)
            end_run();
        if (has_script)
            script = own;
        const character_metrics::character drawn = metrics.at(c);
        // Marks and joiners stand in their base's run.
        if (drawn.advance > 0 || drawn.row != 0)
            row = length > 0 ? row.combined(metrics.row(drawn.row)) : metrics.row(drawn.row);
        width += drawn.advance;
        length += c > 0xFFFF ? 2 : 1;
    }
    end_run();
    return tall;
}

// `column`, or the place before it where it falls between the halves of a
// surrogate pair.
std::size_t outside_pair(QStringView text, std::size_t column)
{
    return utf::splits_pair(std::u16string_view(text.utf16(), std::size_t(text.size())), column) ? column - 1 : column;
}

} // namespace

bool page_text_layout::setting::operator==(const setting& other) const
{
    return column == other.column && font == other.font && tmvc::qt::native::same_text_option(option, other.option);
}

page_text_layout::page_text_layout(QTextDocument* document) : QAbstractTextDocumentLayout(document)
{
    setProperty("cursorWidth", 1);
    measuring_.setSingleShot(true);
    measuring_.setInterval(0);
    connect(&measuring_, &QTimer::timeout, this, [this] { measure_some(); });
    read_blocks();
}

// ---- what the lines are laid out for -----------------------------------------

page_text_layout::setting page_text_layout::current_setting() const
{
    const QTextDocument* document = this->document();
    setting result;
    const qreal page = document->pageSize().width();
    result.column = page < 0 ? -1 : std::max<qreal>(0, page - margins_.left() - margins_.right());
    result.font = document->defaultFont();
    result.option = document->defaultTextOption();
    return result;
}

void page_text_layout::read_blocks()
{
    // Once, when the layout is made or given a text's lines: from then on
    // the entries follow the changes.
    QTextDocument* document = this->document();
    take_setting();
    unmeasured_from_ = no_line;
    if (source_) {
        blocks_.assign(0, [] { return block_entry{}; });
        heights_.clear();
        put_lines(0, 0, source_->line_count());
    } else {
        QTextBlock block = document->begin();
        blocks_.assign(std::size_t(document->blockCount()), [&] {
            const block_entry entry = measure(block.text());
            block = block.next();
            return entry;
        });
        auto entry = blocks_.begin();
        heights_.assign(blocks_.size(), [&] { return estimate(*entry++); });
    }
    total_length_ = document->characterCount();
    window_blocks_ = std::size_t(document->blockCount());
    tell_moved(0);
}

QTextBlock page_text_layout::block_of_line(std::size_t line) const
{
    if (line < first_ || line >= window_end())
        return {};
    return document()->findBlockByNumber(int(line - first_));
}

std::size_t page_text_layout::block_start(std::size_t line) const
{
    return line == first_ ? head_ : 0;
}

bool page_text_layout::is_part(std::size_t line) const
{
    return (line == first_ && head_ > 0) || (tail_ > 0 && line + 1 == window_end());
}

qreal page_text_layout::height_above(std::size_t line) const
{
    return line == first_ && head_ > 0 ? above_ : 0;
}

qreal page_text_layout::height_left_out(std::size_t line) const
{
    return height_above(line) + (tail_ > 0 && line + 1 == window_end() ? below_ : 0);
}

qreal page_text_layout::top_of_block(std::size_t line) const
{
    return block_top(int(line)) + height_above(line);
}

double page_text_layout::height_per_unit(std::size_t line) const
{
    // Once lines have been replaced in a window change, the window's lines
    // are no longer those of its parts: each line is placed at its own
    // height per code unit, as the window to come will place its parts
    // (`set_window`).
    if (line == first_ && head_ > 0 && !lines_changed_)
        return head_density_;
    if (tail_ > 0 && line + 1 == window_end() && !lines_changed_)
        return tail_density_;
    const std::size_t length = source_ ? source_->line_length(line) : 0;
    return heights_.at(line) / double(std::max<std::size_t>(1, length));
}

std::size_t page_text_layout::row_start_near(std::size_t line, std::size_t column) const
{
    QString scratch;
    const QStringView text = source_->line_text(line, scratch);
    column = std::min(column, std::size_t(text.size()));
    if (column == 0 || column == std::size_t(text.size()))
        return column;
    // After a space, where the rows of words start (a space that carries a
    // mark ends no cluster); else where a cluster surely starts: not inside
    // a character, an emoji sequence, a flag or a letter with its marks.
    // Where none does near the column, it is inside a cluster too long to
    // be a character's (thousands of marks or joiners on one letter, lone
    // halves of surrogate pairs): a row starts at the column itself, which
    // may split that cluster, so that no more of the line is laid out than
    // the rows near the column.
    // Read from the start of the column's piece, where a cluster starts:
    // the flags of a run of them pair from there on.
    constexpr std::size_t reach = 256;
    const std::size_t floor = line_pieces::piece_start(text, column);
    for (std::size_t back = 0; back < reach && column - back > floor; ++back) {
        const QChar c = text[qsizetype(column - back - 1)];
        if ((c == u' ' || c == u'\t') && line_pieces::starts_cluster(text, column - back, floor))
            return column - back;
    }
    if (column == floor)
        return column;
    const std::size_t start = line_pieces::cluster_start_before(text, column, floor, 4 * reach);
    return start == line_pieces::none ? outside_pair(text, column) : start;
}

std::size_t page_text_layout::piece_start(std::size_t line, std::size_t column)
{
    if (!source_ || line >= blocks_.size())
        return 0;
    QString scratch;
    const QStringView text = source_->line_text(line, scratch);
    if (std::size_t(text.size()) < line_pieces::long_line)
        return 0;
    return line_pieces::piece_start(text, column);
}

std::size_t page_text_layout::piece_end(std::size_t line, std::size_t column)
{
    if (!source_ || line >= blocks_.size())
        return 0;
    QString scratch;
    const QStringView text = source_->line_text(line, scratch);
    const auto length = std::size_t(text.size());
    if (length < line_pieces::long_line || column >= length)
        return length;
    const std::size_t start = piece_start(line, column);
    return start == column ? column : line_pieces::next_piece(text, start);
}

std::vector<std::size_t> page_text_layout::run_starts(std::size_t line, std::size_t from, std::size_t to)
{
    if (!source_ || line >= blocks_.size())
        return {0};
    QString scratch;
    const QStringView text = source_->line_text(line, scratch);
    const auto length = std::size_t(text.size());
    const bool long_line = length >= line_pieces::long_line;
    from = std::min(from, length);
    to = std::min(to, length);
    std::vector<std::size_t> starts;
    // A piece at a time, each cut into runs from its own start.
    for (std::size_t piece = long_line ? line_pieces::piece_start(text, from) : 0;;) {
        const std::size_t piece_end = long_line ? line_pieces::next_piece(text, piece) : length;
        for (std::size_t run = piece; run < piece_end || starts.empty();) {
            const std::size_t next = run_end(text, run, piece_end);
            if (next > from || next >= length)
                starts.push_back(run);
            if (next >= to || next <= run)
                return starts;
            run = next;
        }
        if (piece_end <= piece)
            return starts;
        piece = piece_end;
    }
}

std::size_t page_text_layout::run_end(QStringView text, std::size_t run, std::size_t end)
{
    constexpr std::size_t longest = tmvc::qt::native::line_window_layout::longest_run;
    if (end - run <= longest)
        return end;
    // The last place where a cluster starts within the run's length, read
    // from the run's start, where one starts (the flags of a run of them
    // pair from there on); where none does (a letter under thousands of
    // marks), at its length, outside a surrogate pair. The character after
    // that length is read whole: half of it would end any cluster.
    const std::size_t read = std::min(end - run, longest + 2);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.mid(qsizetype(run), qsizetype(read)));
    clusters.setPosition(qsizetype(longest));
    const qsizetype at = clusters.isAtBoundary() ? qsizetype(longest) : clusters.toPreviousBoundary();
    return at > 0 ? run + std::size_t(at) : outside_pair(text, run + longest);
}

void page_text_layout::whole_again(std::size_t line)
{
    if (!source_ || line >= blocks_.size())
        return;
    // Measured on a later turn: such a line is long.
    blocks_[line] = guess(source_->line_length(line));
    measure_later(line);
}

QTextLine page_text_layout::row_at(const QTextLayout& layout, qreal y)
{
    int low = 0;
    int high = layout.lineCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (layout.lineAt(middle).y() <= y)
            low = middle;
        else
            high = middle - 1;
    }
    return layout.lineAt(low);
}

void page_text_layout::clear_layout(std::size_t line) const
{
    // A line outside the window has no layout.
    if (QTextBlock block = block_of_line(line); block.isValid())
        block.clearLayout();
}

std::size_t page_text_layout::window_end() const
{
    return first_ + std::size_t(document()->blockCount());
}

bool page_text_layout::take_setting()
{
    const setting before = setting_;
    setting_ = current_setting();
    widest_ = 0;
    corrected_later_.clear();
    const qreal tab_stop = setting_.option.tabStopDistance();
    if (setting_.font == before.font && tab_stop == before.option.tabStopDistance() && metrics_)
        return false;
    // Tabs stop where the widget's layout stops them, at its default of
    // 80 px without a distance of their own.
    tab_stop_ = tab_stop > 0 ? tab_stop : 80;
    if (!metrics_ || setting_.font != before.font) {
        metrics_ = std::make_unique<character_metrics>(setting_.font);
        row_height_ = std::max<qreal>(1, metrics_->plain_row().step());
        last_row_extra_ = std::max<qreal>(0, metrics_->plain_row().height() - metrics_->plain_row().step());
    }
    return true;
}

void page_text_layout::lay_out_anew()
{
    QTextDocument* document = this->document();
    const bool wrapped_before = wraps(setting_.option, setting_.column);
    const qreal column_before = setting_.column;
    const qreal row_before = row_height_;
    // The heights of the blocks of lines held in part, before.
    std::vector<qreal> part_heights;
    for (const std::size_t line : parts_)
        part_heights.push_back(line < heights_.size() ? heights_.at(line) - height_left_out(line) : 0);
    const bool measured_anew = take_setting();
    const bool wrapped = wraps(setting_.option, setting_.column);
    // With the same font and tabs only the lines whose estimate is another
    // at the new column, and those laid out so far, get a new height: a new
    // width of a text of millions of short lines walks their entries and no
    // more.
    if (!measured_anew && row_height_ == row_before && wrapped == wrapped_before && heights_.size() == blocks_.size()) {
        // A line this wide or narrower is one row at either column.
        const double one_row = wrapped ? std::min(column_before, setting_.column) : far_away;
        struct changed_lines {
            std::size_t first;
            std::size_t count;
            double height;
        };
        std::vector<changed_lines> changed;
        std::size_t changed_count = 0;
        const std::size_t most = blocks_.size() / 8;
        blocks_.for_each_run([&](std::size_t number, std::size_t count, block_entry& entry) {
            // A run's lines are estimated again from a sample of them.
            if (count > 1) {
                changed.push_back({number, count, run_height(number, count)});
                return;
            }
            const bool laid_out = entry.laid_out;
            if (!laid_out && entry.breaks == 0 && entry.width <= one_row)
                return;
            if (laid_out) {
                clear_layout(number);
                entry.laid_out = 0;
            }
            const double height = estimate(entry);
            const bool moved = laid_out || height != estimate(entry, column_before, row_before);
            if (moved && changed_count <= most) {
                changed.push_back({number, 1, height});
                ++changed_count;
            }
        });
        if (changed_count <= most) {
            for (const changed_lines& lines : changed) {
                if (lines.count == 1)
                    heights_.set(lines.first, lines.height);
                else
                    heights_.splice_run(lines.first, lines.count, lines.count, lines.height);
            }
            estimate_parts_anew(part_heights);
            tell_moved(0);
            return;
        }
    } else if (measured_anew) {
        // A new font or tab stop gives every line another width.
        if (source_)
            measure_later(0);
        QTextBlock block = document->begin();
        blocks_.for_each_run([&](std::size_t number, std::size_t count, block_entry& entry) {
            if (entry.laid_out)
                clear_layout(number);
            if (source_) {
                // Measured again on later turns: a new font must not hold
                // the window for the length of the text.
                entry = count > 1 ? run_entry(number, count) : guess(source_->line_length(number));
                return;
            }
            entry = measure(block.text());
            block = block.next();
        });
    } else {
        // Only the blocks laid out so far have layouts to clear.
        blocks_.for_each_run([&](std::size_t number, std::size_t, block_entry& entry) {
            if (entry.laid_out)
                clear_layout(number);
            entry.laid_out = 0;
        });
    }
    estimate_all();
    estimate_parts_anew(part_heights);
    tell_moved(0);
}

void page_text_layout::estimate_parts_anew(const std::vector<qreal>& heights_before)
{
    // The lines held in part: their blocks' text measured again, and the
    // parts left out taller or shorter as the block's estimate now is than
    // its height before (measuring all of a line of megabytes would hold a
    // new width for its length).
    for (std::size_t i = 0; i < parts_.size() && i < heights_before.size(); ++i) {
        const std::size_t line = parts_[i];
        const QTextBlock block = block_of_line(line);
        if (!block.isValid() || line >= blocks_.size())
            continue;
        blocks_[line] = measure(block.text());
        const double rows = estimate(blocks_[line]);
        const double scale = heights_before[i] > 0 ? rows / heights_before[i] : 1;
        if (line == first_ && head_ > 0) {
            head_density_ *= scale;
            above_ = head_density_ * double(head_);
        }
        if (tail_ > 0 && line + 1 == window_end()) {
            tail_density_ *= scale;
            below_ = tail_density_ * double(tail_);
        }
        heights_.set(line, rows + height_left_out(line));
    }
}

page_text_layout::block_entry page_text_layout::measure(QStringView text) const
{
    // As wide as its characters are, one after the other on one row: a tab
    // runs to the next stop, every other character is as wide as the font
    // that draws it makes it (a fallback font for what the font lacks); a
    // line separator starts a row of its own.
    character_metrics& metrics = *metrics_;
    const auto* unit = text.utf16();
    const auto* const end = unit + text.size();
    double width = 0;
    double x = 0;
    std::uint32_t breaks = 0;
    // The places where a row may end: after a space or a tab, around an
    // ideograph.
    double places = 1;
    // Whether a fallback font draws some of it.
    bool fallback = false;
    // Whether the metrics were asked to measure this text.
    bool asked = false;
    for (; unit != end; ++unit) {
        char32_t c = *unit;
        // An emoji sequence is as wide as the picture it is drawn as, not
        // as its characters one by one (a family, four times as wide).
        emoji_drawn sequence = emoji_at(unit, end, metrics);
        if (sequence.length > 0 && sequence.drawn.advance < 0 && !asked) {
            metrics.measure(text);
            asked = true;
            sequence = emoji_at(unit, end, metrics);
        }
        // Past the sequences the metrics keep, its characters stand for it.
        if (sequence.length > 0 && sequence.drawn.advance >= 0) {
            x += sequence.drawn.advance;
            fallback = fallback || sequence.drawn.row != 0;
            ++places;
            unit += sequence.length - 1;
            continue;
        }
        if (c == u'\t') {
            x = (std::floor(x / tab_stop_) + 1) * tab_stop_;
            ++places;
            continue;
        }
        if (c == QChar::LineSeparator) {
            width += x;
            x = 0;
            ++breaks;
            continue;
        }
        if (QChar::isHighSurrogate(c) && unit + 1 != end && QChar::isLowSurrogate(unit[1]))
            c = QChar::surrogateToUcs4(char16_t(c), *++unit);
        character_metrics::character drawn = metrics.at(c);
        if (drawn.advance < 0) {
            // The characters not met yet, all at once.
            metrics.measure(text);
            asked = true;
            drawn = metrics.at(c);
        }
        x += drawn.advance;
        fallback = fallback || drawn.row != 0;
        if (c == u' ' || breaks_around(c))
            ++places;
    }
    width += x;
    block_entry entry{};
    entry.width = float(width);
    entry.piece = std::uint16_t(std::min(width / places, 65535.0));
    entry.breaks = std::uint16_t(std::min<std::uint32_t>(breaks, 0x3FFF));
    entry.measured = 1;
    entry.laid_out = 0;
    if (fallback) {
        const tall_runs tall = tall_runs_of(text, metrics);
        if (tall.count > 0) {
            entry.tall_step = std::uint16_t(std::min<qreal>(tall.row.step(), 65535));
            entry.tall_runs = std::uint8_t(std::min<std::uint32_t>(tall.count, 255));
            entry.tall_share = std::uint8_t(std::lround(255 * std::min(1.0, tall.width / std::max(1.0, width))));
        }
    }
    return entry;
}

page_text_layout::block_entry page_text_layout::guess(std::size_t length) const
{
    // Characters of the font's average width, a place to break between
    // words, no line separator.
    block_entry entry{};
    entry.width = float(double(length) * metrics_->average_width());
    entry.piece =
        std::uint16_t(std::min(std::min(double(entry.width), guessed_piece * metrics_->average_width()), 65535.0));
    entry.breaks = 0;
    entry.measured = 0;
    entry.laid_out = 0;
    return entry;
}

page_text_layout::block_entry page_text_layout::entry_of_line(std::size_t line, QString& scratch, std::size_t& budget)
{
    const std::size_t length = source_->line_length(line);
    if (length <= budget) {
        budget -= length;
        return measure(source_->line_text(line, scratch));
    }
    budget = 0;
    measure_later(line);
    return guess(length);
}

void page_text_layout::measure_later(std::size_t line)
{
    unmeasured_from_ = std::min(unmeasured_from_, line);
    if (!measuring_.isActive())
        measuring_.start();
}

void page_text_layout::measure_now(std::size_t line)
{
    QString scratch;
    blocks_[line] = measure(source_->line_text(line, scratch));
    const double old = heights_.at(line);
    const double height = estimate(blocks_[line]);
    if (height == old)
        return;
    const qreal top = block_top(int(line));
    heights_.set(line, height);
    corrected(top, old, height);
}

void page_text_layout::measure_some()
{
    if (!source_ || unmeasured_from_ >= blocks_.size()) {
        unmeasured_from_ = no_line;
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QString scratch;
    qreal moved_from = -1;
    int since_look = 0;
    const std::size_t stopped = blocks_.for_each_from(unmeasured_from_, [&](std::size_t line, block_entry& entry) {
        if (entry.measured)
            return true;
        if (++since_look == 64) {
            since_look = 0;
            if (clock.elapsed() >= measuring_slice_ms)
                return false;
        }
        const bool laid_out = entry.laid_out;
        entry = measure(source_->line_text(line, scratch));
        entry.laid_out = laid_out ? 1 : 0;
        // A line laid out has its height already.
        if (laid_out)
            return true;
        const double old = heights_.at(line);
        const double height = estimate(entry);
        if (height == old)
            return true;
        const qreal top = block_top(int(line));
        heights_.set(line, height);
        corrected(top, old, height);
        moved_from = moved_from < 0 ? top : std::min(moved_from, top);
        return true;
    });
    unmeasured_from_ = no_line;
    if (stopped < blocks_.size())
        measure_later(stopped);
    if (moved_from >= 0)
        tell_moved(moved_from);
}

double page_text_layout::estimate(const block_entry& entry) const
{
    return estimate(entry, setting_.column, row_height_);
}

double page_text_layout::estimate(const block_entry& entry, qreal column, qreal row) const
{
    const bool wrapped = wraps(setting_.option, column);
    const double rows = estimated_rows(entry.width, entry.piece, entry.breaks, column, wrapped);
    if (entry.tall_step <= row)
        return rows * row + last_row_extra_;
    // A row that holds some of a run of taller glyphs is as tall: each run
    // takes one such row, and one more for every column's width of it.
    const double tall_width = double(entry.width) * entry.tall_share / 255;
    const double tall_rows = std::min(rows, entry.tall_runs + (wrapped ? std::floor(tall_width / column) : 0.0));
    // The last row reaches past its step where its leading is negative.
    return rows * row + tall_rows * (entry.tall_step - row) + (tall_rows < rows ? last_row_extra_ : 0);
}

void page_text_layout::set_margins(const QMarginsF& margins)
{
    const QMarginsF wanted(margins.left(), margins.top(), margins.right(), 0);
    if (wanted == margins_)
        return;
    const bool sides = wanted.left() != margins_.left() || wanted.right() != margins_.right();
    margins_ = wanted;
    if (sides && !(current_setting() == setting_))
        lay_out_anew();
    else
        tell_moved(0);
}

void page_text_layout::set_room(qreal room)
{
    room = std::max<qreal>(0, room);
    if (room == room_)
        return;
    room_ = room;
    emit documentSizeChanged(documentSize());
}

// ---- places ------------------------------------------------------------------

qreal page_text_layout::row_height() const
{
    return row_height_;
}

int page_text_layout::line_count() const
{
    return int(blocks_.size());
}

qreal page_text_layout::block_top(int number) const
{
    return margins_.top() + heights_.prefix(std::size_t(std::max(0, number)));
}

qreal page_text_layout::block_height(int number) const
{
    if (number < 0 || std::size_t(number) >= heights_.size())
        return 0;
    return heights_.at(std::size_t(number));
}

int page_text_layout::block_at(qreal y) const
{
    return int(heights_.find(y - margins_.top()));
}

bool page_text_layout::is_laid_out(int number) const
{
    return number >= 0 && std::size_t(number) < blocks_.size() && blocks_.value(std::size_t(number)).laid_out;
}

bool page_text_layout::lay_out_range(qreal top, qreal bottom)
{
    // Only the lines in the window have blocks to lay out.
    const int end = int(window_end());
    int number = std::max(block_at(top), int(first_));
    bool changed = false;
    QTextBlock block = block_of_line(std::size_t(number));
    for (; block.isValid() && number < end && block_top(number) < bottom; ++number, block = block.next())
        changed = lay_out(block, number, true) || changed;
    return changed;
}

// ---- a window of a text's lines ------------------------------------------------

void page_text_layout::show_lines_of(const tmvc::qt::native::line_source& lines, std::size_t first)
{
    source_ = &lines;
    first_ = first;
    head_ = tail_ = 0;
    above_ = below_ = 0;
    parts_.clear();
    kept_line_ = no_line;
    corrected_later_.clear();
    read_blocks();
}

void page_text_layout::begin_window_change()
{
    ++window_changes_;
}

void page_text_layout::end_window_change()
{
    if (--window_changes_ > 0)
        return;
    Q_ASSERT(window_end() <= blocks_.size());
    total_length_ = document()->characterCount();
    window_blocks_ = std::size_t(document()->blockCount());
    // Heights measured before the change are told with places that no
    // longer hold.
    corrected_later_.clear();
    if (std::exchange(window_set_, false))
        settle_parts();
    lines_changed_ = false;
    tell_moved(0);
}

void page_text_layout::set_window(std::size_t first, std::size_t first_column, std::size_t last, std::size_t cut_after)
{
    if (!source_)
        return;
    const auto length_of = [&](std::size_t line) {
        return double(std::max<std::size_t>(1, line < blocks_.size() ? source_->line_length(line) : 0));
    };
    // The window's lines before the change are still the text's lines of
    // the same numbers unless lines were replaced.
    const bool same_lines = !lines_changed_;
    const bool held = same_lines && first >= first_ && first < window_end();
    // A line to be held in part that is still guessed from its length is
    // measured first: its parts left out are placed by its height per code
    // unit, which a guess may miss by thousands of rows (a letter under
    // marks or joiners, which take no room).
    for (const std::size_t line : {first_column > 0 ? first : no_line, cut_after > 0 ? last : no_line}) {
        const bool in_window = same_lines && line >= first_ && line < window_end();
        if (line < blocks_.size() && !in_window && !blocks_.value(line).measured)
            measure_now(line);
    }
    // A row of the first line that the window holds before and after keeps
    // its place: its column and its top from the line's top now.
    kept_line_ = no_line;
    if (held && (first_column > 0 || (first == first_ && head_ > 0))) {
        const QTextBlock block = block_of_line(first);
        const std::size_t from = block_start(first);
        const std::size_t column = std::max(first_column, from);
        const QTextLayout* layout = block.layout();
        if (block.isValid() && blocks_.value(first).laid_out && layout && layout->lineCount() > 0
            && column - from <= std::size_t(block.length() - 1)) {
            const QTextLine row = layout->lineForTextPosition(int(column - from));
            if (row.isValid()) {
                kept_line_ = first;
                kept_column_ = column;
                kept_top_ = height_above(first) + row.y();
            }
        }
    }
    // The heights per code unit of the parts left out: as the line is
    // placed now.
    const double head_density =
        first_column > 0 ? (held ? height_per_unit(first) : heights_.at(first) / length_of(first)) : 0;
    const bool last_held = same_lines && last >= first_ && last < window_end();
    const double tail_density =
        cut_after > 0 ? (last_held ? height_per_unit(last) : heights_.at(last) / length_of(last)) : 0;
    // Lines held in part that are held whole or not at all from now on.
    for (const std::size_t line : parts_) {
        if (!(line == first && first_column > 0) && !(line == last && cut_after > 0))
            whole_again(line);
    }
    parts_.clear();
    window_set_ = true;
    first_ = first;
    head_ = first_column;
    tail_ = cut_after;
    head_density_ = head_density;
    tail_density_ = tail_density;
    above_ = head_density * double(first_column);
    below_ = tail_density * double(cut_after);
    if (first_column > 0)
        parts_.push_back(first);
    if (cut_after > 0 && (parts_.empty() || parts_.back() != last))
        parts_.push_back(last);
}

void page_text_layout::settle_parts()
{
    // The blocks' text is the entry of a line held in part; each such block
    // is laid out now, short as it is, so that its rows stand where they
    // will be drawn.
    for (const std::size_t line : parts_) {
        QTextBlock block = block_of_line(line);
        if (!block.isValid() || line >= blocks_.size())
            continue;
        blocks_[line] = measure(block.text());
        heights_.set(line, estimate(blocks_[line]) + height_left_out(line));
        block.clearLayout();
        lay_out(block, int(line), false);
    }
    if (kept_line_ != first_ || kept_line_ == no_line)
        return;
    kept_line_ = no_line;
    const QTextBlock block = block_of_line(first_);
    const QTextLayout* layout = block.layout();
    const std::size_t from = block_start(first_);
    if (!block.isValid() || !layout || layout->lineCount() == 0 || kept_column_ < from
        || kept_column_ - from > std::size_t(block.length() - 1))
        return;
    const qreal row_top = layout->lineForTextPosition(int(kept_column_ - from)).y();
    // The part above is as tall as keeps the row where it was; where it
    // cannot be (no part above, or one far shorter than its estimate, whose
    // rows would each hold more text than a screen of them shows), the row
    // and all under it move, and the view is told. Its rows are found at
    // the height per code unit it is given, so that a place above the
    // window is found in the part above, not in the block under it.
    const qreal above = head_ > 0 ? std::max<qreal>(above_ / 4, kept_top_ - row_top) : 0;
    heights_.set(first_, heights_.at(first_) - height_above(first_) + above);
    if (head_ > 0) {
        above_ = above;
        head_density_ = above / double(head_);
    }
    const qreal now = above + row_top;
    if (std::abs(now - kept_top_) < 0.5)
        return;
    const qreal top = line_top(first_);
    if (drawing_)
        corrected_later_.push_back({top - margins_.top(), kept_top_, now});
    else
        corrected(top, kept_top_, now);
}

void page_text_layout::lines_replaced(std::size_t first, std::size_t removed, std::size_t added)
{
    if (!source_ || first > blocks_.size())
        return;
    removed = std::min(removed, blocks_.size() - first);
    if (window_changes_ > 0)
        lines_changed_ = true;
    // Lines held in part move with the change, or are gone with it.
    std::vector<std::size_t> parts;
    bool part_replaced = false;
    for (const std::size_t line : parts_) {
        if (line < first)
            parts.push_back(line);
        else if (line >= first + removed)
            parts.push_back(line + added - removed);
        else
            part_replaced = true;
    }
    parts_ = std::move(parts);
    // Lines after the change that wait to be measured have moved.
    if (unmeasured_from_ != no_line)
        unmeasured_from_ = std::min(unmeasured_from_, first);
    put_lines(first, removed, added);
    // A line held in part was near the view or the caret: the lines that
    // hold its text now, at the change's ends, are held in part again and
    // placed where the view is, which a guess from their lengths would miss
    // by thousands of rows (a line of emoji, taken for letters). They are
    // measured now, as the window would measure them.
    if (!part_replaced || added == 0)
        return;
    QString scratch;
    for (const std::size_t line : {first, first + added - 1}) {
        if (blocks_.value(line).measured)
            continue;
        blocks_[line] = measure(source_->line_text(line, scratch));
        heights_.set(line, estimate(blocks_[line]));
    }
}

void page_text_layout::put_lines(std::size_t first, std::size_t removed, std::size_t added)
{
    // The lines measured at once (as many as the budget takes), and those
    // guessed one by one after them; past so many, the rest as a run.
    std::size_t own = 0;
    for (std::size_t budget = measured_at_once; own < added && own < lines_in_a_run; ++own) {
        const std::size_t length = source_->line_length(first + own);
        if (length > budget)
            break;
        budget -= length;
    }
    if (added - own < lines_in_a_run)
        own = added;
    std::size_t line = first;
    QString scratch;
    std::size_t budget = measured_at_once;
    blocks_.splice(first, removed, own, [&] { return entry_of_line(line++, scratch, budget); });
    auto entry = blocks_.from(first);
    heights_.splice(first, removed, own, [&] { return estimate(*entry++); });
    if (own == added)
        return;
    const std::size_t rest = first + own;
    blocks_.splice_run(rest, 0, added - own, run_entry(rest, added - own));
    heights_.splice_run(rest, 0, added - own, run_height(rest, added - own));
    measure_later(rest);
}

std::size_t page_text_layout::sample_line(std::size_t first, std::size_t count, std::size_t sample)
{
    const std::size_t samples = std::min(count, run_samples);
    return first + std::size_t((double(sample) + 0.5) * double(count) / double(samples));
}

page_text_layout::block_entry page_text_layout::run_entry(std::size_t first, std::size_t count) const
{
    const std::size_t samples = std::min(count, run_samples);
    double units = 0;
    for (std::size_t i = 0; i < samples; ++i)
        units += double(source_->line_length(sample_line(first, count, i)));
    return guess(std::size_t(std::llround(units / double(std::max<std::size_t>(1, samples)))));
}

double page_text_layout::run_height(std::size_t first, std::size_t count) const
{
    // The average of the lines' own estimates, so that the run is as tall
    // as its lines are estimated in all, in whole pixels.
    const std::size_t samples = std::min(count, run_samples);
    double height = 0;
    for (std::size_t i = 0; i < samples; ++i)
        height += estimate(guess(source_->line_length(sample_line(first, count, i))));
    return std::max(1.0, std::round(height / double(std::max<std::size_t>(1, samples))));
}

void page_text_layout::estimate_all()
{
    // The lines one by one, a run as a run.
    heights_.clear();
    std::vector<double> plain;
    const auto put_plain = [&] {
        heights_.splice(heights_.size(), 0, plain);
        plain.clear();
    };
    blocks_.for_each_run([&](std::size_t number, std::size_t count, const block_entry& entry) {
        if (count == 1) {
            plain.push_back(estimate(entry));
            return;
        }
        put_plain();
        heights_.splice_run(number, 0, count, source_ ? run_height(number, count) : estimate(entry));
    });
    put_plain();
}

void page_text_layout::set_first_line(std::size_t first)
{
    first_ = first;
}

std::size_t page_text_layout::line_at(qreal y) const
{
    return std::size_t(std::max(0, block_at(y)));
}

qreal page_text_layout::line_top(std::size_t line) const
{
    return margins_.top() + heights_.prefix(line);
}

std::size_t page_text_layout::column_at(std::size_t line, qreal y)
{
    if (!source_ || line >= blocks_.size())
        return 0;
    const std::size_t length = source_->line_length(line);
    const qreal from_top = std::max<qreal>(0, y - line_top(line));
    const auto at_estimate = [&](std::size_t base, qreal by, double density) {
        // The place of a column (`column_top`) finds that column, rounded as
        // it may be on its way there and back: not the one before it.
        const double units = density > 0 ? std::floor(by / density + 1e-3) : 0;
        return row_start_near(line, std::min<std::size_t>(length, base + std::size_t(std::max(0.0, units))));
    };
    if (window_changes_ > 0 || line < first_ || line >= window_end())
        return at_estimate(0, from_top, height_per_unit(line));
    const QTextBlock block = block_of_line(line);
    const std::size_t from = block_start(line);
    const qreal above = height_above(line);
    // The block's first row is found from its own top, rounded as it may
    // be; a place above it is in the part left out, before the block.
    if (from_top < above - 1e-3)
        return std::min(at_estimate(0, from_top, head_density_), row_start_near(line, from - 1));
    lay_out(block, int(line), true);
    const QTextLayout* layout = block.layout();
    const qreal rows = block_height(int(line)) - height_left_out(line);
    const qreal in_block = y - top_of_block(line);
    // The bottom of the rows is found from the place of the part under
    // them, rounded as it may be (`column_top`).
    if (layout && layout->lineCount() > 0 && in_block < rows - 1e-3)
        return from
            + std::size_t(tmvc::qt::native::preedit_places::in_text(
                *layout, row_at(*layout, std::max<qreal>(0, in_block)).textStart()));
    // Under the block's rows: in the part left out, which starts at the
    // block's end.
    const std::size_t end = from + std::size_t(block.length() - 1);
    return std::max(end, at_estimate(end, in_block - rows, tail_density_));
}

bool page_text_layout::wraps_lines() const
{
    return wraps(setting_.option, setting_.column);
}

qreal page_text_layout::column_top(std::size_t line, std::size_t column)
{
    if (!source_ || line >= blocks_.size())
        return line_top(line);
    if (window_changes_ > 0 || line < first_ || line >= window_end())
        return line_top(line) + double(column) * height_per_unit(line);
    const QTextBlock block = block_of_line(line);
    const std::size_t from = block_start(line);
    if (column < from)
        return line_top(line) + double(column) * head_density_;
    lay_out(block, int(line), true);
    const std::size_t end = from + std::size_t(block.length() - 1);
    const QTextLayout* layout = block.layout();
    if (column <= end) {
        const QTextLine row = layout
            ? layout->lineForTextPosition(tmvc::qt::native::preedit_places::in_layout(*layout, int(column - from)))
            : QTextLine();
        return top_of_block(line) + (row.isValid() ? row.y() : 0);
    }
    const qreal rows = block_height(int(line)) - height_left_out(line);
    return top_of_block(line) + rows + double(column - end) * tail_density_;
}

bool page_text_layout::lay_out(const QTextBlock& block, int number, bool tell) const
{
    QTextLayout* layout = block.layout();
    const auto index = std::size_t(number);
    // Amid a change of the window a block may not hold its line yet.
    if (!layout || index >= blocks_.size() || window_changes_ > 0)
        return false;
    block_entry& entry = blocks_[index];
    if (entry.laid_out && layout->lineCount() > 0)
        return false;
    // As the widget's own layout lays out a block of plain text.
    QTextOption option = wrapped_rows::block_option(block, setting_.option);
    if (setting_.column < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    // The glyphs shaped for the rows are kept for drawing them and placing
    // the caret, which would shape the rows shown again: in a long line of
    // emoji that costs as much as a good part of its layout.
    layout->setCacheEnabled(block.length() > int(tmvc::qt::native::line_window_layout::longest_run));
    // Each block in its own coordinates: its place is the tree's.
    layout->setPosition(QPointF());
    qreal column = std::max<qreal>(0, setting_.column);
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        column -= QFontMetricsF(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
    // A long line starts a row at each of its pieces, so that its rows are
    // the same whichever piece its block starts at (`line_pieces`).
    std::vector<int> row_starts;
    const std::size_t line_length = source_ ? source_->line_length(index) : std::size_t(block.length() - 1);
    if (line_length >= line_pieces::long_line && wraps(option, column)) {
        for (const std::size_t start : line_pieces::starts_after_first(block.text()))
            row_starts.push_back(tmvc::qt::native::preedit_places::in_layout(*layout, int(start)));
    }
    const wrapped_rows rows = wrapped_rows::lay_out(*layout, block, option, column, *metrics_, 0, row_starts);
    ++layouts_made_;
    entry.laid_out = 1;
    const_cast<page_text_layout*>(this)->block_laid_out(block);
    widest_ = std::max(widest_, rows.widest);
    const double height = std::max<qreal>(rows.height, row_height_) + height_left_out(index);
    const double old = heights_.at(index);
    if (height == old)
        return false;
    // A line held in part keeps the rows of its block where they are: what
    // moves is under the block.
    const qreal top = is_part(index) ? top_of_block(index) + old - height_left_out(index) : block_top(number);
    const qreal told_old = is_part(index) ? 0 : old;
    const qreal told_new = told_old + height - old;
    heights_.set(index, height);
    if (!tell)
        return true;
    auto* self = const_cast<page_text_layout*>(this);
    if (drawing_)
        corrected_later_.push_back({top - margins_.top(), told_old, told_new});
    else
        self->corrected(top, told_old, told_new);
    tell_moved(top);
    return true;
}

void page_text_layout::tell_moved(qreal from) const
{
    auto* self = const_cast<page_text_layout*>(this);
    if (!drawing_) {
        emit self->update(QRectF(0, from, far_away, far_away));
        emit self->documentSizeChanged(documentSize());
        return;
    }
    // Not while the widget paints: on a later turn, once for all.
    const bool queued = moved_later_ >= 0;
    moved_later_ = queued ? std::min(moved_later_, from) : from;
    if (queued)
        return;
    QMetaObject::invokeMethod(
        self,
        [self] {
            const qreal top = std::exchange(self->moved_later_, -1);
            // In the order they were laid out, each told with its place in
            // the text as it was then, under the top margin as it is now.
            for (const auto& [in_text, before, after] : std::exchange(self->corrected_later_, {}))
                self->corrected(self->margins_.top() + in_text, before, after);
            emit self->update(QRectF(0, top, far_away, far_away));
            emit self->documentSizeChanged(self->documentSize());
        },
        Qt::QueuedConnection);
}

// ---- the widget's questions ------------------------------------------------------

void page_text_layout::draw(QPainter* painter, const PaintContext& context)
{
    QTextDocument* document = this->document();
    const QRectF clip = context.clip.isValid() ? context.clip : frameBoundingRect(document->rootFrame());
    // The lines in the window: the view keeps what it shows in it.
    const int count = int(window_end());
    const tmvc::reentrancy_guard drawing(drawing_);
    // Laid out before anything is drawn: a block laid out now moves those
    // under it.
    lay_out_range(clip.top(), clip.bottom());
    const int first = std::max(block_at(clip.top()), int(first_));
    const int cursor_width = laid_out_block::cursor_width(*this);
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    const QTransform base = painter->transform();
    const QPointF origin(margins_.left(), 0);
    QTextBlock block = block_of_line(std::size_t(first));
    for (int number = first; number < count && block.isValid() && block_top(number) < clip.bottom();
         ++number, block = block.next()) {
        lay_out(block, number, true);
        const qreal top = top_of_block(std::size_t(number));
        QTextLayout* layout = block.layout();
        painter->setTransform(QTransform(base).translate(0, top));
        layout->draw(painter, origin, laid_out_block::selections_in(block, context), clip.translated(0, -top));
        const int start = block.position();
        if (context.cursorPosition >= start && context.cursorPosition < start + block.length())
            layout->drawCursor(painter, origin, context.cursorPosition - start, cursor_width);
        else if (context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty())
            layout->drawCursor(painter, origin, layout->preeditAreaPosition() - (context.cursorPosition + 2),
                               cursor_width);
    }
    // Lines on screen that the window does not hold (beside a long line
    // that it holds in part, on the side away from the caret) are drawn
    // from the text, as they would be laid out, within their places.
    if (source_) {
        for (int number = std::max(0, block_at(clip.top()));
             std::size_t(number) < blocks_.size() && block_top(number) < clip.bottom(); ++number) {
            if (std::size_t(number) >= first_ && std::size_t(number) < window_end())
                continue;
            const qreal top = block_top(number);
            painter->setTransform(QTransform(base).translate(0, top));
            draw_outside(*painter, std::size_t(number), origin,
                         QRectF(clip.left(), 0, clip.width(), std::min(block_height(number), clip.bottom() - top)));
        }
    }
    painter->setTransform(base);
    painter->restore();
}

void page_text_layout::draw_outside(QPainter& painter, std::size_t line, const QPointF& origin,
                                    const QRectF& clip) const
{
    // Only short lines: a long one is never beside the window on screen
    // for long, and laying it out would hold the paint.
    constexpr std::size_t longest_drawn = 4096;
    if (source_->line_length(line) > longest_drawn || clip.height() <= 0)
        return;
    QString scratch;
    QTextLayout layout(source_->line_text(line, scratch).toString(), setting_.font);
    QTextOption option = setting_.option;
    if (setting_.column < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(std::max<qreal>(0, setting_.column));
        row.setPosition(QPointF(0, y));
        y += row_height_;
    }
    layout.endLayout();
    painter.save();
    painter.setClipRect(clip.translated(0, 0), Qt::IntersectClip);
    layout.draw(&painter, origin, {}, clip);
    painter.restore();
}

int page_text_layout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    QTextDocument* document = this->document();
    const qreal y = point.y() - margins_.top();
    if (y < 0 || y >= heights_.total()) {
        if (accuracy == Qt::ExactHit)
            return -1;
        return y < 0 ? 0 : document->characterCount() - 1;
    }
    const int number = block_at(point.y());
    // A line outside the window: the window's nearest end.
    if (std::size_t(number) < first_)
        return accuracy == Qt::ExactHit ? -1 : 0;
    if (std::size_t(number) >= window_end())
        return accuracy == Qt::ExactHit ? -1 : document->characterCount() - 1;
    const QTextBlock block = block_of_line(std::size_t(number));
    lay_out(block, number, true);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return accuracy == Qt::ExactHit ? -1 : block.position();
    const int hit = laid_out_block::hit(
        *layout, QPointF(point.x() - margins_.left(), point.y() - top_of_block(std::size_t(number))), accuracy);
    return hit < 0 ? -1 : block.position() + hit;
}

int page_text_layout::pageCount() const
{
    return 1;
}

QSizeF page_text_layout::documentSize() const
{
    const qreal page = std::max<qreal>(0, document()->pageSize().width());
    const qreal width =
        wraps(setting_.option, setting_.column) ? page : std::max(page, margins_.left() + widest_ + margins_.right());
    return {width, std::min(tallest, margins_.top() + heights_.total() + room_)};
}

QRectF page_text_layout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return {QPointF(), documentSize()};
}

QRectF page_text_layout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid())
        return {};
    const int number = int(first_) + block.blockNumber();
    lay_out(block, number, true);
    const QTextLayout* layout = block.layout();
    const QRectF bounds = layout && layout->lineCount() > 0 ? layout->boundingRect() : QRectF();
    return {margins_.left(), top_of_block(std::size_t(number)), bounds.width(),
            bounds.isNull() ? block_height(number) - height_left_out(std::size_t(number)) : bounds.height()};
}

// ---- the document's changes ----------------------------------------------------

void page_text_layout::documentChanged(int from, int removed, int added)
{
    QTextDocument* document = this->document();
    const int length = document->characterCount();
    const auto count = std::size_t(document->blockCount());
    // A new page, font or text option (or this layout) tells that all of the
    // text has changed while none of it has.
    if (from == 0 && removed == 0 && added == length && length == total_length_ && count == window_blocks_) {
        if (!(current_setting() == setting_))
            lay_out_anew();
        return;
    }
    // Other lines of the text go into the blocks: the lines are as they
    // were (or as `lines_replaced` told), and the blocks that hold the
    // changed span are laid out afresh when they are drawn.
    if (window_changes_ > 0) {
        const QTextBlock first = document->findBlock(std::clamp(from, 0, length - 1));
        const QTextBlock last = document->findBlock(std::clamp(from + added, 0, length - 1));
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            block.clearLayout();
            if (block == last)
                break;
        }
        return;
    }
    const QSizeF size_before = documentSize();
    // The blocks that hold the changed span now: from the one holding its
    // start to the one holding its end.
    const QTextBlock first = document->findBlock(std::clamp(from, 0, length - 1));
    const int first_block = std::max(0, first.blockNumber());
    const QTextBlock new_last_block = document->findBlock(std::clamp(from + added, 0, length - 1));
    const auto new_count = std::size_t(std::max(first_block, new_last_block.blockNumber()) - first_block + 1);
    // Every block outside the span is as it was, as many before it as after
    // it: the span held as many more or fewer blocks than the document has
    // gained or lost. They are the text's lines from the window's first on.
    const std::size_t old_blocks = window_blocks_;
    if (std::size_t(first_block) >= old_blocks || new_count + old_blocks <= count
        || new_count + old_blocks - count > old_blocks - std::size_t(first_block)
        || first_ + old_blocks > blocks_.size()) {
        // Out of step: read again.
        read_blocks();
        return;
    }
    const std::size_t old_count = new_count + old_blocks - count;
    const std::size_t first_index = first_ + std::size_t(first_block);
    const int first_number = int(first_index);
    const std::size_t new_last = first_index + new_count - 1;
    // The entries and heights of the blocks now there, read from the
    // document and from the entries as they go in: no list of them is made.
    qint64 new_length = 0;
    QTextBlock block = first;
    const auto next_entry = [&] {
        // Laid out again from its text as it is now.
        block.clearLayout();
        const block_entry entry = measure(block.text());
        new_length += std::max(0, block.length());
        block = block.next();
        return entry;
    };
    corrected_later_.clear();
    if (old_count == new_count && new_count <= small_change_blocks) {
        for (std::size_t i = 0; i < new_count; ++i) {
            blocks_[first_index + i] = next_entry();
            heights_.set(first_index + i, estimate(blocks_[first_index + i]));
        }
    } else {
        if (unmeasured_from_ != no_line)
            unmeasured_from_ = std::min(unmeasured_from_, first_index);
        blocks_.splice(first_index, old_count, new_count, next_entry);
        auto entry = blocks_.from(first_index);
        heights_.splice(first_index, old_count, new_count, [&] { return estimate(*entry++); });
    }
    total_length_ = length;
    window_blocks_ = count;
    // A line held in part keeps its parts left out, and its block is laid
    // out at once, as a line typed into is: the rows of the block stay
    // where they are shown.
    parts_.clear();
    if (head_ > 0)
        parts_.push_back(first_);
    if (tail_ > 0 && (parts_.empty() || parts_.back() != window_end() - 1))
        parts_.push_back(window_end() - 1);
    block = first;
    for (std::size_t i = 0; i < new_count && block.isValid(); ++i, block = block.next()) {
        if (!is_part(first_index + i))
            continue;
        heights_.set(first_index + i, estimate(blocks_[first_index + i]) + height_left_out(first_index + i));
        lay_out(block, int(first_index + i), false);
    }
    if (new_count <= small_change_blocks && new_length <= small_change_length) {
        block = first;
        for (std::size_t i = 0; i < new_count && block.isValid(); ++i, block = block.next())
            lay_out(block, int(first_index + i), false);
    }
    const qreal top = block_top(first_number);
    if (old_count == new_count && documentSize() == size_before) {
        emit update(QRectF(0, top, far_away, block_top(int(new_last + 1)) - top));
        return;
    }
    emit update(QRectF(0, top, far_away, far_away));
    emit documentSizeChanged(documentSize());
}

} // namespace quobit::ui
