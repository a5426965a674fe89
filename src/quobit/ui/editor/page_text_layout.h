#pragma once

#include "quobit/ui/editor/character_metrics.h"
#include "quobit/ui/editor/chunked_list.h"
#include "quobit/ui/editor/height_tree.h"
#include "tmvc/qt/native/line_window_layout.h"

#include <boost/signals2/signal.hpp>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace quobit::ui {

// The layout of the editor's page: every line of the text (every block of
// the document) wrapped at the page's column as the widget's own layout
// wraps it (the document's default text option: wrap mode, tabs), whatever
// the text's size.
//
// Nothing is laid out ahead: a line is laid out when it is drawn, hit or
// asked for its place. A line's place is the sum of the heights of the lines
// above it, held in a `height_tree` in double precision: the heights of lines
// not laid out yet are estimated from their characters (each as wide, and
// its row as tall, as the font that draws it makes it: a fallback font for
// what the font lacks) against the column, and corrected when they are laid
// out.
// Each block is laid out in its own coordinates, so no place is too far down
// for the glyphs' fixed point (the widget's own layout stops at 8 388 607 px
// and lays out everything above what it is asked for in one pass).
//
// The lengths of the blocks are kept in step with the document's changes,
// so a new width or font re-estimates every height by arithmetic alone and
// clears only the layouts of the lines laid out so far. Like the heights,
// they are held in chunks: a new or removed line costs the size of a chunk,
// not the length of the text.
//
// The text's margins inside the page (left, top, right) and the room under
// the last line come from the view through setters; nothing is written into
// the document. The room is part of the document's size, so that the last
// line can be scrolled up to the top of the view.
//
// The document may hold the whole text, a block a line, or a window of a
// text's lines (`show_lines_of`; see `line_window_layout`): then the layout
// places every line of the text, and the lines outside the document are
// measured from the text that the line source gives and never laid out. Many
// lines given at once (a file opened, a paste or an Undo of megabytes) are
// estimated from their lengths first and measured from their text on later
// turns of the event loop, a slice at a time, so that such a change holds
// the window for what it shows, not for the length of the text; past tens
// of thousands, they are one run, estimated alike from a sample of their
// lengths and held once, which lines leave one by one as they are laid out
// or measured: millions of new lines cost no step each. Its
// size, its places and the numbers it takes and gives (`block_top`,
// `block_at`...) are those of the text's lines: block n is line n of the
// text, which the document holds as its block n - `first_line()` while it is
// in the window. A point on a line outside the window hits the window's
// nearest end, and only the lines in the window are drawn.
//
// A line of megabytes at either end of the window is held in part (see
// `line_window_layout`): its block is laid out as the rows from the column
// the window starts at, under the rows of the part left out, which are
// estimated from the line's height per code unit. When the window moves
// inside such a line, a row held before and after keeps its place: the part
// left out above is given the height that keeps it there.
class page_text_layout : public QAbstractTextDocumentLayout, public tmvc::qt::native::line_window_layout {
public:
    explicit page_text_layout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The text's left, top and right margins inside the page (the bottom is
    // not used).
    void set_margins(const QMarginsF& margins);
    const QMarginsF& margins() const { return margins_; }
    // The room under the last line.
    void set_room(qreal room);
    qreal room() const { return room_; }

    // The height of one row of the document's font.
    qreal row_height() const;
    // How many lines the text has.
    int line_count() const;
    // The place of the top of block `number`, and its height: as laid out,
    // or as estimated for a block not laid out yet. Neither lays anything out.
    qreal block_top(int number) const;
    qreal block_height(int number) const;
    // The number of the block at `y`: the first above the text, the last
    // under it.
    int block_at(qreal y) const;
    bool is_laid_out(int number) const;
    // Lays out the blocks that reach into [top, bottom), from the top down;
    // of a window of the text, those in it. True when some height came out
    // other than estimated.
    bool lay_out_range(qreal top, qreal bottom);

    // ---- a window of a text's lines (line_window_layout) ----
    void show_lines_of(const tmvc::qt::native::line_source& lines, std::size_t first) override;
    std::size_t first_line() const override { return first_; }
    std::size_t first_column() const override { return head_; }
    std::size_t cut_after() const override { return tail_; }
    void begin_window_change() override;
    void end_window_change() override;
    void lines_replaced(std::size_t first, std::size_t removed, std::size_t added) override;
    void set_first_line(std::size_t first) override;
    void set_window(std::size_t first, std::size_t first_column, std::size_t last, std::size_t cut_after) override;
    std::size_t line_at(qreal y) const override;
    qreal line_top(std::size_t line) const override;
    std::size_t column_at(std::size_t line, qreal y) override;
    qreal column_top(std::size_t line, std::size_t column) override;
    bool wraps_lines() const override;
    std::size_t piece_start(std::size_t line, std::size_t column) override;
    std::size_t piece_end(std::size_t line, std::size_t column) override;
    std::vector<std::size_t> run_starts(std::size_t line, std::size_t from, std::size_t to) override;
    // Whether lines estimated from their lengths wait to be measured.
    bool measuring() const { return unmeasured_from_ != no_line; }
    // How many times a block has been laid out since the layout was made.
    std::uint64_t layouts_made() const { return layouts_made_; }
    // A block has just been laid out: which lines a step lays out, for
    // whoever watches (tests, tracing).
    boost::signals2::signal<void(const QTextBlock& block)> block_laid_out;

    // A block that was laid out, or a line measured after it was estimated
    // from its length, turned out taller or shorter than its estimate: its
    // top, its height before and after. Everything under it has moved by the
    // difference; nothing above it has. One laid out while the text is
    // drawn is told on a later turn.
    boost::signals2::signal<void(qreal top, qreal old_height, qreal new_height)> corrected;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    // What the lines are laid out for; a change lays every line out again.
    struct setting {
        qreal column = -1;
        QFont font;
        QTextOption option;
        bool operator==(const setting& other) const;
    };

    // A block as the layout follows it: the width of its text in one row,
    // the average width between two places where a row may end, its line
    // separators, whether these were measured from its text (or guessed
    // from its length), whether the tree holds its height as laid out, and
    // its runs of glyphs that a fallback font draws taller than the font's
    // own (ideographs, most often): the step of a row holding them, how many
    // runs (at most 255) and their share of the width in 255ths.
    struct block_entry {
        float width;
        std::uint16_t piece;
        std::uint16_t breaks : 14;
        std::uint16_t measured : 1;
        std::uint16_t laid_out : 1;
        std::uint16_t tall_step;
        std::uint8_t tall_runs;
        std::uint8_t tall_share;
    };
    static constexpr std::size_t no_line = std::size_t(-1);

    setting current_setting() const;
    // Takes the document's setting; true when its font or tab stops differ
    // from those that the blocks were measured with.
    bool take_setting();
    // Every height estimated again for a new setting, the laid-out blocks'
    // layouts cleared.
    void lay_out_anew();
    // A line's entry as measured from its text, not laid out.
    block_entry measure(QStringView text) const;
    // A line's entry as guessed from its length alone, to be measured later.
    block_entry guess(std::size_t length) const;
    // The entry of line `line` of the line source: measured while `budget`
    // (code units) lasts, which it uses up, else guessed.
    block_entry entry_of_line(std::size_t line, QString& scratch, std::size_t& budget);
    // Lines from `line` on wait to be measured.
    void measure_later(std::size_t line);
    // Entries and heights of `added` lines of the line source from `first`
    // on, in place of `removed` (see `lines_in_a_run`).
    void put_lines(std::size_t first, std::size_t removed, std::size_t added);
    // Sample `sample` of the lines of a run from `first`, `count` lines.
    static std::size_t sample_line(std::size_t first, std::size_t count, std::size_t sample);
    // The entry and the height of each of the lines of a run, from a sample
    // of their lengths.
    block_entry run_entry(std::size_t first, std::size_t count) const;
    double run_height(std::size_t first, std::size_t count) const;
    // Every height estimated from the entries.
    void estimate_all();
    // Measures the lines that wait for it, for a slice of time.
    void measure_some();
    // Measures line `line`, which waits for it, at once.
    void measure_now(std::size_t line);
    // The document's block that holds line `line`; an invalid block for a
    // line outside the window.
    QTextBlock block_of_line(std::size_t line) const;
    void clear_layout(std::size_t line) const;
    // The line after the last one that the document holds.
    std::size_t window_end() const;
    // The height of the parts of line `line` that its block leaves out:
    // above the block, and in all.
    qreal height_above(std::size_t line) const;
    qreal height_left_out(std::size_t line) const;
    // The top of the block of line `line`.
    qreal top_of_block(std::size_t line) const;
    // The first column of line `line` that its block holds.
    std::size_t block_start(std::size_t line) const;
    // Whether the document holds only part of line `line`.
    bool is_part(std::size_t line) const;
    // A place at or a little before column `column` of line `line` where a
    // row may start: after a space, else where a cluster surely starts
    // (never inside an emoji sequence, a flag or a letter with its marks);
    // the column itself inside a cluster far longer than a character's, but
    // never between the halves of a surrogate pair.
    std::size_t row_start_near(std::size_t line, std::size_t column) const;
    // The end of the run of one character format that starts at `run` of
    // `text`, a cluster's start, in a piece that ends at `end`
    // (`run_starts`).
    static std::size_t run_end(QStringView text, std::size_t run, std::size_t end);
    // The height per code unit of line `line` as it is placed now.
    double height_per_unit(std::size_t line) const;
    // The entry of a line held in part again as that of the whole line.
    void whole_again(std::size_t line);
    // The lines held in part estimated again for a new setting, their
    // blocks' heights before it given.
    void estimate_parts_anew(const std::vector<qreal>& heights_before);
    // The lines held in part after a window change: their blocks measured
    // and laid out, the row kept in its place.
    void settle_parts();
    // The row of `layout` at `y` from its top.
    static QTextLine row_at(const QTextLayout& layout, qreal y);
    // The height of a block not laid out yet, at the column and with the
    // row height of the setting, or at `column` with rows of `row`.
    double estimate(const block_entry& entry) const;
    double estimate(const block_entry& entry, qreal column, qreal row) const;
    // Lays out block `number` when it is not; true when its height changed.
    bool lay_out(const QTextBlock& block, int number, bool tell) const;
    void read_blocks();
    void changed_above(qreal y) const;
    // Draws line `line`, outside the window, from its text, within `clip`
    // (from the line's top).
    void draw_outside(QPainter& painter, std::size_t line, const QPointF& origin, const QRectF& clip) const;
    // Tells the widget of a new size and what to paint again: at once, or on
    // a later turn while the text is being drawn.
    void tell_moved(qreal from) const;

    QMarginsF margins_{50, 50, 50, 0};
    qreal room_ = 0;
    setting setting_;
    qreal row_height_ = 1;
    // How much further than a row's step the last row of a block reaches
    // (its negative leading, which the step counts and the row does not).
    qreal last_row_extra_ = 0;
    // What the text's characters are measured with: the distance between
    // tab stops, and each character as the layout draws it.
    qreal tab_stop_ = 80;
    mutable std::unique_ptr<character_metrics> metrics_;
    // A line of the text an entry: in step with the document's blocks where
    // it holds the whole text, else with the line source.
    mutable chunked_list<block_entry> blocks_;
    // Where the document holds a window of a text: the text's lines, and the
    // line of the document's first block.
    const tmvc::qt::native::line_source* source_ = nullptr;
    std::size_t first_ = 0;
    // Where the document holds lines in part: the column of the first line
    // its block starts at, the code units of the last line its block leaves
    // out, the heights of the parts left out and the height per code unit
    // they are estimated with. The entries of such lines are those of their
    // blocks' text (the lines themselves are measured when they are held
    // whole again or leave the window).
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    qreal above_ = 0;
    qreal below_ = 0;
    double head_density_ = 0;
    double tail_density_ = 0;
    // Lines whose entries are those of their blocks' text: at most the
    // window's first and last.
    std::vector<std::size_t> parts_;
    // A row of the first line held before a window change, to keep its
    // place: its column and its top from the line's top; no_line for none.
    std::size_t kept_column_ = no_line;
    qreal kept_top_ = 0;
    std::size_t kept_line_ = no_line;
    // Lines of the text were replaced in this window change: the window's
    // lines before it are not those of now.
    bool lines_changed_ = false;
    // The window was set anew in this window change: the blocks of the
    // lines held in part hold other text.
    bool window_set_ = false;
    // The document's length and number of blocks as its last change left
    // them.
    qint64 total_length_ = 0;
    std::size_t window_blocks_ = 0;
    // Inside a window change (`begin_window_change`).
    int window_changes_ = 0;
    // No line before this one waits to be measured; `no_line` when none does.
    std::size_t unmeasured_from_ = no_line;
    QTimer measuring_;
    mutable height_tree heights_;
    // The widest line laid out, for lines that are not wrapped.
    mutable qreal widest_ = 0;
    mutable std::uint64_t layouts_made_ = 0;
    mutable bool drawing_ = false;
    // The top of the highest change told on a later turn, < 0 for none.
    mutable qreal moved_later_ = -1;
    struct correction {
        // From the top of the text, not of the page: the top margin may
        // change before it is told.
        qreal top_in_text;
        qreal old_height;
        qreal new_height;
    };
    // Blocks laid out while the text was drawn, told with that change.
    mutable std::vector<correction> corrected_later_;
};

} // namespace quobit::ui
