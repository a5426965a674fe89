#pragma once

// The model -> widget half of a text view: the widget's document mirrors a
// text model and the widget's cursor mirrors its selection. Every change of
// the model, whoever makes it (typing, undo and redo, a direct edit by another
// component), is applied to the widget from the model's signals, at once; every
// change of the selection moves the widget's cursor. The mirror only reads the
// model and the selection.
//
// A window of lines. When the document's layout places every line of a text
// (a `line_window_layout`), the document holds only a window of the model's
// lines: those the view shows and a view's height or more around them, or the
// whole text while it is small. So a change costs what it changes, never the
// length of the text:
// - a change of a few lines inside the window goes into the document as it is
//   (the document's layout follows it as any edit of its blocks);
// - a change outside the window changes no block: the layout is told which
//   lines gave way to how many new ones, and measures the new ones from the
//   model;
// - a larger change (a paste of megabytes, the Undo of everything deleted, a
//   Reject of an answer over the whole text), or one that reaches out of the
//   window, is told to the layout the same way, and the window is filled
//   anew with the lines the view shows now, a few hundred at most.
// Model and document positions differ by the window's first line (and, on
// that line, by the column the window starts at); a model position outside
// the window stands at the window's nearest end in the document
// (`cursor_for_range.h`).
//
// A line of megabytes (a minified script, a blob) is held in part where the
// window starts or ends in it: from the row at the window's top to the row
// at its bottom, so that an edit in it, or the window moving through it,
// lays out the rows near the view, never the whole line. The window starts
// and ends in such a line only where one of its pieces starts, each of which
// starts a row: the rows held are those of the whole line, wherever the
// window cuts it, and moving the window moves no row. An edit of the
// parts of such a line left out fills the window anew, as an edit reaching
// out of the window does. Nor does the window hold more of such a line than
// rows of letters would take (`bounded`): a letter under thousands of marks
// is one row, given to the widget a window's worth at a time.
//
// The window follows the view: before the view scrolls or paints, the lines it
// shows are brought into the window (`cover`), the window moving by the lines
// it gains and loses at its ends, or filled anew when the view jumped far.
// Before a key is handled the caret's line and a view's height around it are
// brought in (`include_around_caret`), so that the view measures the key's
// move from the caret, and to the row it lands on, as the widget lays them
// out; when the selection moves the caret's line comes in before the view
// scrolls to the caret (`reveal_caret`).
//
// The caret or the anchor may lie outside the window (the view scrolled away
// from the caret, everything selected): the widget's cursor then stands at the
// window's end, its selection covers what the window holds of the selection,
// and the caret is not drawn. The widget's cursor is set without the widget
// scrolling to it: the view is scrolled to the caret only when the selection
// moved (`reveal_caret`), never when the window did.
//
// Without such a layout the document holds the whole text.

#include "tmvc/position.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/line_source.h"
#include "tmvc/qt/native/line_window_layout.h"
#include "tmvc/qt/native/widget_text.h"
#include "tmvc/range.h"
#include "tmvc/reentrancy_guard.h"

#include <QFontMetricsF>
#include <QList>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFormat>
#include <QTextLayout>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tmvc::qt::native {

template <class Model, class SelectionModel>
class text_view_mirror {
public:
    // A text of at most so many lines and code units is held whole.
    static constexpr std::size_t whole_text_lines = 1000;
    static constexpr std::size_t whole_text_units = std::size_t(1) << 17;
    // A change inside the window of at most so many lines and code units
    // goes into the document as it is; a larger one fills the window anew.
    static constexpr std::size_t small_change_lines = 1000;
    static constexpr std::size_t small_change_units = std::size_t(1) << 16;
    // The least height that the window holds around what it must hold, in
    // pixels, however low the view.
    static constexpr qreal least_margin = 600;
    // A line at least this long takes long to lay out (a minified script, a
    // blob): where the window starts or ends in it, it holds only the rows
    // near the view.
    static constexpr std::size_t long_line_units = std::size_t(1) << 16;
    // How much further out than asked the window's ends in such a line may
    // fall, cut where its pieces start (two pieces of the page layout's).
    static constexpr std::size_t piece_slack = std::size_t(1) << 14;
    // The most code units of such a line that the window holds, however
    // many of them a row holds (see `most_units`).
    static constexpr std::size_t most_part_units = 3 * piece_slack;
    // The property of the character format that tells the runs of a long
    // line apart (see `mark_runs`).
    static constexpr int run_property = QTextFormat::UserProperty + 1;

    explicit text_view_mirror(QTextEdit& edit) : edit_(edit) {}

    text_view_mirror(const text_view_mirror&) = delete;
    text_view_mirror& operator=(const text_view_mirror&) = delete;

    // Scrolls the view to the caret after the selection has moved; the
    // widget's own `ensureCursorVisible` when not set.
    std::function<void()> reveal_caret;
    // The window holds other lines: the document's blocks are other lines
    // of the model, and what refers to places in the document (highlights,
    // widgets placed over the text) is placed again.
    boost::signals2::signal<void()> window_moved;

    // Loads the model's text (a window of it, under a layout that places
    // every line) into the widget, shows the selection, and from then on
    // mirrors both.
    void attach(Model& model, SelectionModel& selection)
    {
        model_ = &model;
        selection_ = &selection;
        lines_.model = &model;
        inserted_connection_ = model.inserted.connect([this](const range& r) { on_inserted(r); });
        erased_connection_ = model.erased.connect([this](const range& r) { on_erased(r); });
        replaced_connection_ = model.replaced.connect([this](const range& r) { on_replaced(r); });
        selection_connection_ = selection.changed.connect([this] { on_selection_changed(); });
        // After the selection's own: the selection has followed the edit.
        inserted_late_connection_ = model.inserted_late.connect([this](const range&) { after_edit(); });
        erased_late_connection_ = model.erased_late.connect([this](const range&) { after_edit(); });
        caret_width_ = edit_.cursorWidth();
        window_ = dynamic_cast<line_window_layout*>(edit_.document()->documentLayout());
        {
            const reentrancy_guard writing(mirroring_);
            edit_.setPlainText(QString());
            if (!window_) {
                QTextCursor cursor(edit_.document());
                cursor.beginEditBlock();
                insert_model_text(cursor, model);
                cursor.endEditBlock();
            } else {
                const window_change change(*window_);
                window_->show_lines_of(lines_, 0);
                const window_span wanted = span_around(selection.caret());
                set_window(wanted);
                fill(wanted);
                mark_runs(wanted);
            }
        }
        show_selection(true);
    }

    // True while the mirror itself writes into the widget's document.
    bool mirroring() const { return mirroring_; }
    bool suspended() const { return suspended_; }
    // Whether the document holds a window of the text, not all of it.
    bool windowed() const { return window_ != nullptr; }
    // The model's lines [first, end) that the document holds.
    std::size_t first_line() const { return window_ ? window_->first_line() : 0; }
    std::size_t end_line() const { return first_line() + std::size_t(edit_.document()->blockCount()); }

    // For a change that the widget already shows and that now goes into the
    // model: while the guard lives, the model's signals are not mirrored back
    // and the widget's cursor stays where the widget put it.
    [[nodiscard]] reentrancy_guard suspend() { return reentrancy_guard(suspended_); }

    // Brings the lines at the document's y from `top` to `bottom` into the
    // window, with room around them; the window stays where it is when it
    // holds them already. Nothing while the mirror writes.
    void cover(qreal top, qreal bottom)
    {
        if (!window_ || mirroring_ || suspended_ || !model_)
            return;
        const bool whole = whole_text();
        const qreal room = margin();
        const window_span wanted = whole ? whole_span() : span_of(top - 1.5 * room, bottom + 1.5 * room);
        const window_span needed = whole ? wanted : span_of(top - room / 2, bottom + room / 2);
        const window_span held = held_span();
        // A window that has grown far past what is wanted (many lines typed
        // or pasted into it, or text pasted into a long line held in part)
        // gives the rest back.
        if (held.contains(needed) && held.lines() <= 4 * wanted.lines() + 64
            && std::size_t(edit_.document()->characterCount()) <= 4 * units_of(wanted) + small_change_units)
            return;
        move_window(wanted);
    }

    // The lines that the view shows, as its scroll bar places it.
    void cover_view()
    {
        const qreal top = edit_.verticalScrollBar()->value();
        cover(top, top + edit_.viewport()->height());
    }

    // Brings the caret into the window, with a view's height around it,
    // when the window does not hold it: a key's move is measured from the
    // caret as the widget lays it out. A window that holds it stays as it
    // is: lines put in before its first block would take that block's text
    // into a block of their own, laid out anew.
    void include_caret()
    {
        if (!window_ || !selection_ || holds_position(*edit_.document(), selection_->caret()))
            return;
        const auto [top, bottom] = caret_rows();
        cover(top, bottom);
    }

    // Brings the caret into the window with a view's height of text above
    // and below it, when the window does not hold that much: a key's move
    // from the caret (a row up or down, a page, the row's start or end) is
    // measured by the widget on the rows it lands on, which must be in the
    // window; a row outside it would be hit at the window's nearest end.
    void include_around_caret()
    {
        if (!window_ || !selection_ || !model_)
            return;
        const qreal page = edit_.viewport()->height();
        const auto [top, bottom] = caret_rows();
        cover(top - page, bottom + page);
    }

    // Brings the line at the document's y `y` into the window (a press
    // there): where the window holds a part of a long line, the part and
    // the lines on that line's side.
    void include_point(qreal y)
    {
        if (!window_ || mirroring_ || suspended_ || !model_ || whole_text())
            return;
        const std::size_t line = std::min(window_->line_at(y), model_->line_count() - 1);
        if (line >= first_line() && line < end_line() && !is_long(line))
            return;
        pointed_line_ = line;
        cover(y, y + 1);
        pointed_line_ = no_line;
    }

    // Whether QTextEdit has moved the widget's cursor since the mirror put
    // it where the selection is.
    bool widget_cursor_moved() const
    {
        const QTextCursor current = edit_.textCursor();
        return current.anchor() != shown_.anchor() || current.position() != shown_.position();
    }

    // ---- an input method's pre-edit -----------------------------------------
    //
    // QTextEdit shows an input method's pre-edit text in the layout of the
    // block where its cursor stands, at the cursor, outside the document,
    // and moves it only when the input method sends another. Nothing else
    // moves it: an edit of that block that the input method did not make (an
    // agent's, an Undo, an answer put in), or the window moving through it,
    // would leave it at its old place in the block (past the block's end,
    // where the rows count its units as the block's text), and a caret that
    // went to another block would leave it drawn where it was for good. So
    // the mirror keeps it at the widget's cursor, wherever the selection
    // goes: the composition goes on at the caret. While the window does not
    // hold the caret nothing is shown; it shows again with the caret.

    // While the guard lives the input method's event is being handled:
    // QTextEdit shows its pre-edit. Then `note_preedit`.
    [[nodiscard]] reentrancy_guard input_method_event() { return reentrancy_guard(input_method_event_); }

    // Once the event is handled: `composed` is the pre-edit it gave to
    // QTextEdit, which shows it in the block of its cursor, as the cursor
    // was when it took the event. The window may have moved since (the
    // event moved the caret out of it, or the view followed the caret),
    // which would leave the pre-edit shown in a block that holds other text
    // now, or at another place in the block: it goes to the widget's cursor,
    // and none is left anywhere else.
    void note_preedit(const QString& composed)
    {
        if (composed.isEmpty()) {
            drop_preedit();
            return;
        }
        if (!take_cursor_preedit() || preedit_ != composed) {
            hide_preedit();
            preedit_ = composed;
            preedit_formats_.clear();
            preedit_block_ = QTextCursor();
        }
        keep_preedit();
    }

    // The widget's cursor at the caret alone, its selection left out, the
    // view staying where it is (QTextEdit scrolls to a cursor it is given,
    // and the window would follow the view, the selection shown again).
    void show_caret_alone()
    {
        QTextCursor cursor = edit_.textCursor();
        cursor.clearSelection();
        set_cursor_in_place(cursor);
    }

    // Whether an input method composes (its pre-edit shown at the caret, or
    // to be shown when the caret is in the window again).
    bool composing() const { return !preedit_.isEmpty(); }
    // What it composes, wherever the window stands: an event that changes
    // it takes the selection away, as QTextEdit takes its own when the
    // pre-edit at its cursor changes.
    const QString& preedit() const { return preedit_; }

    // The composition has ended without the input method: nothing is shown
    // of it any more.
    void drop_preedit()
    {
        hide_preedit();
        preedit_.clear();
        preedit_formats_.clear();
        preedit_block_ = QTextCursor();
    }

    // Moves the widget's cursor to the selection, within the window. A cursor
    // already there is left alone: setting it again would make the widget
    // work out anew whether the caret is in view and repaint it, at every
    // typed key. With `reveal`, the caret's line is brought into the window
    // first, and the view is scrolled to the caret after.
    void show_selection(bool reveal = false)
    {
        if (!selection_)
            return;
        if (reveal)
            include_caret();
        const QTextDocument& document = *edit_.document();
        const int anchor = document_position(document, selection_->anchor());
        const int caret = document_position(document, selection_->caret());
        // A caret outside the window is not drawn at the window's end.
        const int width = holds_position(document, selection_->caret()) ? caret_width_ : 0;
        if (edit_.cursorWidth() != width)
            edit_.setCursorWidth(width);
        const QTextCursor current = edit_.textCursor();
        if (current.anchor() != anchor || current.position() != caret) {
            QTextCursor cursor = current;
            cursor.setPosition(anchor, QTextCursor::MoveAnchor);
            cursor.setPosition(caret, QTextCursor::KeepAnchor);
            set_cursor_in_place(cursor);
        }
        shown_ = edit_.textCursor();
        keep_preedit();
        if (reveal) {
            if (reveal_caret)
                reveal_caret();
            else
                edit_.ensureCursorVisible();
        }
    }

private:
    // The model's lines as the layout reads them.
    struct model_lines : line_source {
        const Model* model = nullptr;

        std::size_t line_count() const override { return model->line_count(); }
        std::size_t line_length(std::size_t index) const override { return model->line_length(index); }

        QStringView line_text(std::size_t index, QString& scratch) const override
        {
            const auto& line = model->line(index);
            using unit = typename Model::char_type;
            if constexpr (sizeof(unit) == sizeof(char16_t)) {
                return QStringView(reinterpret_cast<const char16_t*>(line.data()), qsizetype(line.size()));
            } else {
                scratch.resize(qsizetype(line.size()));
                copy_widget_units(line.data(), line.data() + line.size(), reinterpret_cast<char16_t*>(scratch.data()));
                return scratch;
            }
        }
    };

    // The model's text from `start` to `end`: the lines from `start.line` to
    // `end.line`, the first from `start.column` on, the last up to
    // `end.column`.
    struct window_span {
        position start;
        position end;

        std::size_t lines() const { return end.line + 1 - start.line; }
        bool contains(const window_span& other) const { return start <= other.start && other.end <= end; }
        bool overlaps(const window_span& other) const { return start < other.end && other.start < end; }
        bool operator==(const window_span& other) const = default;
    };

    // A change of the window, told to the layout at its end.
    class window_change {
    public:
        explicit window_change(line_window_layout& layout) : layout_(layout) { layout_.begin_window_change(); }
        ~window_change() { layout_.end_window_change(); }
        window_change(const window_change&) = delete;
        window_change& operator=(const window_change&) = delete;

    private:
        line_window_layout& layout_;
    };

    // ---- the model's changes -------------------------------------------------

    // Before the selection follows an edit (on the model's late signals):
    // the caret moves with the text only then; it is scrolled to only when
    // it was in the window, where the user works.
    void note_edit()
    {
        shifting_ = true;
        caret_was_held_ = holds_position(*edit_.document(), selection_->caret());
    }

    // The top and bottom of what the window must hold of the caret: its
    // line, or in a long line the row at its column.
    std::pair<qreal, qreal> caret_rows() const
    {
        const position caret = selection_->caret();
        if (is_long(caret.line)) {
            const qreal top = window_->column_top(caret.line, caret.column);
            return {top, top + 1};
        }
        return {window_->line_top(caret.line), window_->line_top(caret.line + 1)};
    }

    // Once the selection has followed an edit. The widget's cursor moved
    // with the document's text as a QTextCursor moves, which is not always
    // as the selection moves: an insert at the anchor of a selection that
    // ends there takes the widget's anchor past the new text while the
    // selection stays as it was (and tells no change). The widget's cursor
    // goes back on the selection.
    void after_edit()
    {
        shifting_ = false;
        if (!suspended_)
            show_selection(false);
    }

    void on_inserted(const range& r)
    {
        if (suspended_)
            return;
        note_edit();
        const std::size_t line = r.start.line;
        const std::size_t added = r.end.line - r.start.line;
        if (window_) {
            const window_span held = held_span();
            if (line < held.start.line) {
                change_outside(line, 1, added + 1, first_line() + added);
                return;
            }
            if (line > held.end.line) {
                change_outside(line, 1, added + 1, first_line());
                return;
            }
            // Into the part of a long line that the window leaves out, or
            // too large for the document.
            if (r.start < held.start || held.end < r.start || !small_in_model(r)) {
                change_window(line, 1, added + 1, [&](const position& p) { return after_insert(p, r); });
                return;
            }
        }
        const reentrancy_guard writing(mirroring_);
        change_range(&edit_, r.start, r.start, [&](QTextCursor& cursor) {
            cursor.insertText(to_widget_text(model_->text_of_range(r)));
            mark_runs_after_edit(r.start.line, r.end.line);
        });
    }

    // `r` addresses the text before the erase, which the document still
    // holds where it holds the range.
    void on_erased(const range& r)
    {
        if (suspended_)
            return;
        note_edit();
        const std::size_t removed = r.end.line - r.start.line;
        if (window_) {
            const window_span held = held_span();
            if (r.end.line < held.start.line) {
                change_outside(r.start.line, removed + 1, 1, first_line() - removed);
                return;
            }
            if (r.start.line > held.end.line) {
                change_outside(r.start.line, removed + 1, 1, first_line());
                return;
            }
            if (r.start < held.start || held.end < r.end || !small_in_document(r)) {
                change_window(r.start.line, removed + 1, 1, [&](const position& p) { return after_erase(p, r); });
                return;
            }
        }
        const reentrancy_guard writing(mirroring_);
        change_range(&edit_, r.start, r.end, [&](QTextCursor& cursor) {
            cursor.removeSelectedText();
            mark_runs_after_edit(r.start.line, r.start.line);
        });
    }

    // Characters replaced in place, on one line; the widget's cursor stays
    // where it was until the selection moves it.
    void on_replaced(const range& r)
    {
        if (suspended_)
            return;
        if (window_) {
            const window_span held = held_span();
            if (r.start.line < held.start.line || r.start.line > held.end.line) {
                change_outside(r.start.line, 1, 1, first_line());
                return;
            }
            // In the part of a long line that the window leaves out.
            if (r.start < held.start || held.end < r.end) {
                change_window(r.start.line, 1, 1, [](const position& p) { return p; });
                keep_preedit();
                return;
            }
        }
        const reentrancy_guard writing(mirroring_);
        const QTextCursor current = edit_.textCursor();
        change_range(&edit_, r.start, r.end,
                     [&](QTextCursor& cursor) { cursor.insertText(to_widget_text(model_->text_of_range(r))); });
        set_cursor_in_place(current);
        shown_ = edit_.textCursor();
    }

    // Because the selection follows the model's late signals, the widget
    // already holds the changed text here. A caret that an edit moved while
    // it was outside the window is left there: the view stays where the user
    // scrolled it.
    void on_selection_changed()
    {
        if (suspended_)
            return;
        show_selection(!shifting_ || caret_was_held_);
    }

    // Whether an insert of the model's range `r` (which the model holds) is
    // small enough to go into the document as it is.
    bool small_in_model(const range& r) const
    {
        if (r.end.line - r.start.line > small_change_lines)
            return false;
        if (r.start.line == r.end.line)
            return r.end.column - r.start.column <= small_change_units;
        std::size_t units = model_->line_length(r.start.line) - r.start.column + r.end.column;
        for (std::size_t line = r.start.line + 1; line < r.end.line && units <= small_change_units; ++line)
            units += model_->line_length(line) + 1;
        return units <= small_change_units;
    }

    // The same for an erase of a range that the document holds.
    bool small_in_document(const range& r) const
    {
        if (r.end.line - r.start.line > small_change_lines)
            return false;
        const QTextDocument& document = *edit_.document();
        return std::size_t(document_position(document, r.end) - document_position(document, r.start))
            <= small_change_units;
    }

    // Lines outside the window changed: the document stays as it is, its
    // first block becoming line `first` of the model.
    void change_outside(std::size_t line, std::size_t removed, std::size_t added, std::size_t first)
    {
        const reentrancy_guard writing(mirroring_);
        const window_change change(*window_);
        window_->lines_replaced(line, removed, added);
        window_->set_first_line(first);
    }

    // A change too large for the document, or reaching out of the window:
    // the window is filled anew with the lines the view shows now. The
    // widget's cursor goes where the change moves the selection (`follow`),
    // as it goes with an edit of the document, so that its old place (the
    // change's start, on a line that may be long and far from the view) is
    // not laid out when the selection moves it.
    //
    // Where the view's top is inside a long line that the change replaces
    // (text put into it, or taken out, away from the view), the text there
    // stays at the view's top: the line comes to another height, and the
    // place that its rows shown have in it moves with the text before them.
    void change_window(std::size_t line, std::size_t removed, std::size_t added,
                       const std::function<position(const position&)>& follow)
    {
        std::optional<view_place> kept = place_at_view_top(line, removed);
        {
            hide_shown_preedit();
            const reentrancy_guard writing(mirroring_);
            const window_change change(*window_);
            window_->lines_replaced(line, removed, added);
            if (kept)
                kept->at = follow(kept->at);
            const window_span wanted =
                kept ? view_span_at(window_->column_top(kept->at.line, kept->at.column) + kept->below) : view_span();
            set_window(wanted);
            fill(wanted);
            mark_runs(wanted);
            place_cursor(follow(selection_->anchor()), follow(selection_->caret()));
        }
        if (kept) {
            QScrollBar& bar = *edit_.verticalScrollBar();
            const int top = qRound(window_->column_top(kept->at.line, kept->at.column) + kept->below);
            if (bar.value() != top)
                bar.setValue(top);
        }
        window_moved();
    }

    // A place of the text and how far below its row's top the view's top
    // stands.
    struct view_place {
        position at;
        qreal below = 0;
    };

    // The start of the row at the view's top, when the view's top is inside
    // a long line among the `removed` lines from `line` on (below its first
    // row).
    std::optional<view_place> place_at_view_top(std::size_t line, std::size_t removed)
    {
        const qreal top = edit_.verticalScrollBar()->value();
        const std::size_t at = window_->line_at(top);
        if (at < line || at - line >= removed || at >= model_->line_count() || !is_long(at)
            || window_->line_top(at) >= top)
            return std::nullopt;
        const std::size_t column = window_->column_at(at, top);
        return view_place{{at, column}, top - window_->column_top(at, column)};
    }

    // Where an insert of `r` moves a place of the text after it, and an
    // erase of `r` a place after its start, as they move the selection.
    static position after_insert(const position& p, const range& r)
    {
        if (p < r.start)
            return p;
        if (p.line == r.start.line)
            return {r.end.line, r.end.column + p.column - r.start.column};
        return {p.line + r.end.line - r.start.line, p.column};
    }

    static position after_erase(const position& p, const range& r)
    {
        if (p <= r.start)
            return p;
        if (p <= r.end)
            return r.start;
        if (p.line == r.end.line)
            return {r.start.line, r.start.column + p.column - r.end.column};
        return {p.line - (r.end.line - r.start.line), p.column};
    }

    // ---- the window ------------------------------------------------------------

    // Whether the text is small enough to be held whole.
    bool whole_text() const
    {
        if (model_->line_count() > whole_text_lines)
            return false;
        std::size_t units = 0;
        for (const auto& line : model_->lines())
            units += line.size() + 1;
        return units <= whole_text_units;
    }

    window_span whole_span() const
    {
        const std::size_t last = model_->line_count() - 1;
        return {{0, 0}, {last, model_->line_length(last)}};
    }

    // What the document holds now.
    window_span held_span() const
    {
        const QTextDocument& document = *edit_.document();
        const std::size_t first = first_line();
        const std::size_t from = window_ ? window_->first_column() : 0;
        const std::size_t last_length = std::size_t(document.lastBlock().length() - 1);
        return {{first, from}, {end_line() - 1, last_length + (document.blockCount() == 1 ? from : 0)}};
    }

    // The text at the document's y from `top` to `bottom`: the lines that
    // reach into it, a long line at either end from the row there on or up
    // to it.
    window_span span_of(qreal top, qreal bottom) const
    {
        const std::size_t count = model_->line_count();
        const std::size_t first = std::min(window_->line_at(top), count - 1);
        const std::size_t last = std::min(std::max(first, window_->line_at(bottom)), count - 1);
        window_span span{{first, 0}, {last, model_->line_length(last)}};
        // Cut where pieces start, the rows of the part held being those of
        // the whole line there.
        if (is_long(first) && window_->line_top(first) < top)
            span.start.column = window_->piece_start(first, window_->column_at(first, top));
        if (is_long(last) && window_->line_top(last + 1) > bottom) {
            const std::size_t end = window_->piece_end(last, window_->column_at(last, bottom));
            span.end.column = std::max(end, first == last ? span.start.column : 0);
        }
        return bounded(span, top, bottom);
    }

    // The most code units of a long line that the window holds: as many as
    // rows of the font's letters take over the window's usual height (the
    // view's and room around it), whatever the span asked for, so that the
    // window for the view holds what is needed for it.
    std::size_t most_units() const
    {
        const QFontMetricsF metrics(edit_.font());
        const qreal height = edit_.viewport()->height() + 3 * margin();
        const qreal rows = std::max<qreal>(1, height / std::max<qreal>(1, metrics.lineSpacing()));
        const qreal per_row =
            std::max<qreal>(1, edit_.viewport()->width() / std::max<qreal>(1, metrics.averageCharWidth()));
        return std::size_t(rows * per_row);
    }

    // Those of long line `line`: as many as fill the view and a margin on
    // either side of it at the line's height per code unit, and at least
    // those of rows of letters (a row of emoji families, each a picture of
    // eleven code units, holds far more code units than a row of letters).
    // At most `most_part_units` where the rows hold more code units than
    // the rows of letters do in all (a letter under thousands of marks is
    // one row), four times as many where they hold fewer.
    std::size_t most_units(std::size_t line) const
    {
        const std::size_t letters = most_units();
        const qreal height = window_->line_top(line + 1) - window_->line_top(line);
        const std::size_t length = model_->line_length(line);
        if (!(height > 0) || length == 0)
            return letters;
        const qreal row = std::max<qreal>(1, QFontMetricsF(edit_.font()).lineSpacing());
        const bool many_rows = double(length) * row <= double(letters) * height;
        const double most = double(many_rows ? 4 * most_part_units : most_part_units);
        const double filling = (edit_.viewport()->height() + 2 * margin()) * double(length) / height;
        return std::size_t(std::clamp<double>(filling, double(letters), std::max<double>(letters, most)));
    }

    // `span` (the text at the document's y from `top` to `bottom`) with no
    // long line holding more code units there than `most_units` gives it.
    // A letter under thousands of marks or joiners is one row, which the
    // widget lays out in one pass, in time that grows with its length: the
    // window holds a part of such a line, cut where a piece of it starts
    // (`line_window_layout::piece_start`). Where the line reaches over all
    // of the span, the part around the span's middle; else the part on the
    // side of the caret's line (or of the line pressed on), with the lines
    // on that side, where the span holds that line: a key acts there, and
    // the window for the view and the one around the caret do not take
    // turns. Else the part on the side of the view's middle. The lines in
    // view on the other side are drawn from the text by the layout.
    window_span bounded(window_span span, qreal top, qreal bottom) const
    {
        const qreal middle = (top + bottom) / 2;
        const qreal view_middle = edit_.verticalScrollBar()->value() + edit_.viewport()->height() / 2.0;
        // The line pressed on, else the caret's.
        const std::size_t caret_line = pointed_line_ != no_line ? pointed_line_
            : selection_                                        ? selection_->caret().line
                                                                : no_line;
        const bool caret_in_span = caret_line >= span.start.line && caret_line <= span.end.line;
        for (std::size_t line = span.start.line; line <= span.end.line; ++line) {
            if (!is_long(line))
                continue;
            const std::size_t most = most_units(line);
            const std::size_t from = line == span.start.line ? span.start.column : 0;
            const std::size_t to = line == span.end.line ? span.end.column : model_->line_length(line);
            if (to <= from + most + piece_slack)
                continue;
            const qreal line_top = window_->line_top(line);
            const qreal line_bottom = window_->line_top(line + 1);
            std::size_t start = from;
            // The part at the line's end, with the lines after it.
            bool keep_end = false;
            if (line_top <= top && line_bottom >= bottom) {
                const std::size_t centre = std::clamp(window_->column_at(line, middle), from, to);
                start = std::min(centre - std::min(centre - from, most / 2), to - most);
            } else if (caret_in_span && caret_line != line) {
                keep_end = caret_line > line;
            } else {
                keep_end = (line_top + line_bottom) / 2 < view_middle;
            }
            if (keep_end)
                start = to - most;
            start = std::max(from, window_->piece_start(line, start));
            const std::size_t end = keep_end ? to : std::max(start + 1, window_->piece_end(line, start + most));
            if (start > from)
                span.start = {line, start};
            if (end < to) {
                span.end = {line, end};
                break;
            }
        }
        return span;
    }

    qreal margin() const { return std::max<qreal>(least_margin, edit_.viewport()->height()); }

    // The window for what the view shows now.
    window_span view_span() const { return view_span_at(edit_.verticalScrollBar()->value()); }

    // The window for what the view shows with its top at `top`.
    window_span view_span_at(qreal top) const
    {
        if (whole_text())
            return whole_span();
        return span_of(top - 1.5 * margin(), top + edit_.viewport()->height() + 1.5 * margin());
    }

    // The window around the place `p`: its line, or its row of a long line.
    window_span span_around(const position& p) const
    {
        if (whole_text())
            return whole_span();
        if (is_long(p.line)) {
            const qreal top = window_->column_top(p.line, p.column);
            return span_of(top - 1.5 * margin(), top + 1.5 * margin());
        }
        return span_of(window_->line_top(p.line) - 1.5 * margin(), window_->line_top(p.line + 1) + 1.5 * margin());
    }

    // A long line in rows, which the window may hold in part.
    bool is_long(std::size_t line) const
    {
        return model_->line_length(line) >= long_line_units && window_->wraps_lines();
    }

    // The code units of the model's text `span`, its line breaks counted.
    std::size_t units_of(const window_span& span) const
    {
        std::size_t units = 0;
        for (std::size_t line = span.start.line; line <= span.end.line; ++line)
            units += model_->line_length(line) + 1;
        const std::size_t cut = span.start.column + model_->line_length(span.end.line) - span.end.column;
        return units > cut ? units - cut : 0;
    }

    // Tells the layout which text the document is to hold.
    void set_window(const window_span& span)
    {
        window_->set_window(span.start.line, span.start.column, span.end.line,
                            model_->line_length(span.end.line) - span.end.column);
    }

    // The document holds the model's text `wanted` from now on: it keeps
    // what it holds of it (and the layouts of its lines) and gains or loses
    // text at its ends, or, holding none of it, is filled anew.
    void move_window(const window_span& wanted)
    {
        const window_span held = held_span();
        if (wanted == held)
            return;
        {
            // The block that shows the pre-edit may be given other text
            // (the document's first block keeps its layout when the window
            // is filled anew): it is shown again at the widget's cursor.
            hide_shown_preedit();
            const reentrancy_guard writing(mirroring_);
            const window_change change(*window_);
            if (!held.overlaps(wanted)) {
                set_window(wanted);
                fill(wanted);
                mark_runs(wanted);
            } else {
                QTextDocument& document = *edit_.document();
                // Where the new ends stand in the document as it is.
                const int end_at = document_position(document, wanted.end);
                const int start_at = document_position(document, wanted.start);
                set_window(wanted);
                // The end first: the start's positions stay as they are.
                if (wanted.end < held.end)
                    remove_span(end_at, document.characterCount() - 1);
                else if (held.end < wanted.end)
                    insert_text(text_between(held.end, wanted.end), document.characterCount() - 1);
                if (held.start < wanted.start)
                    remove_span(0, start_at);
                else if (wanted.start < held.start)
                    insert_text(text_between(wanted.start, held.start), 0);
                if (held.end < wanted.end)
                    mark_runs({held.end, wanted.end});
                if (wanted.start < held.start)
                    mark_runs({wanted.start, held.start});
            }
            place_cursor(selection_->anchor(), selection_->caret());
        }
        show_selection(false);
        window_moved();
    }

    // The window's cursors are placed inside an edit block: out of one, a
    // cursor placed in a line laid out works out its x there, which in a
    // long line takes as long as laying it out.
    void remove_span(int from, int to)
    {
        QTextCursor cursor(edit_.document());
        cursor.beginEditBlock();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }

    void insert_text(const QString& text, int at)
    {
        QTextCursor cursor(edit_.document());
        cursor.beginEditBlock();
        cursor.setPosition(at);
        cursor.insertText(text);
        cursor.endEditBlock();
    }

    // A line longer than the widget's layout shapes at once is given to the
    // document in runs of a character format each, which differ from their
    // neighbours' in a property that draws nothing. The widget's layout
    // shapes a block's text in parts that it cuts every `longest_run`
    // characters counted from the start of each run of one format, and an
    // emoji sequence cut there is drawn as its parts (a family as its
    // people, wider): each run starts where a cluster does and is no longer
    // (`line_window_layout::run_starts`). The runs of a long line start at
    // its pieces, so the cuts fall in the same places wherever the window
    // starts, and so do the rows. Only the runs that reach into `fresh`,
    // the text just put into the document, are marked: the others keep
    // their runs with their text, and their blocks keep their layouts.
    void mark_runs(const window_span& fresh)
    {
        QTextDocument& document = *edit_.document();
        const window_span held = held_span();
        QTextCursor cursor(&document);
        bool marking = false;
        const std::size_t last = std::min(held.end.line, fresh.end.line);
        for (std::size_t line = std::max(held.start.line, fresh.start.line); line <= last; ++line) {
            if (model_->line_length(line) <= line_window_layout::longest_run)
                continue;
            const std::size_t from = line == held.start.line ? held.start.column : 0;
            const std::size_t to = line == held.end.line ? held.end.column : model_->line_length(line);
            const std::size_t fresh_from = line == fresh.start.line ? std::max(from, fresh.start.column) : from;
            const std::size_t fresh_to = line == fresh.end.line ? std::min(to, fresh.end.column) : to;
            if (fresh_to <= fresh_from)
                continue;
            const std::vector<std::size_t> starts = window_->run_starts(line, fresh_from, to);
            for (std::size_t i = 0; i < starts.size() && starts[i] < fresh_to; ++i) {
                const std::size_t start = std::max(starts[i], from);
                const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : to;
                if (end <= start)
                    continue;
                if (!std::exchange(marking, true))
                    cursor.beginEditBlock();
                QTextCharFormat format;
                format.setProperty(run_property, qulonglong(starts[i]));
                cursor.setPosition(document_position(document, {line, start}));
                cursor.setPosition(document_position(document, {line, end}), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(format);
            }
        }
        if (marking)
            cursor.endEditBlock();
    }

    // After an edit inside the window of lines `first` to `last`: the runs
    // of those lines, grown or cut by it, are marked anew, all of each line
    // that the document holds, so that no two next to each other are told
    // apart by columns of different times. Inside the edit's own edit block:
    // the blocks are laid out once for both.
    void mark_runs_after_edit(std::size_t first, std::size_t last)
    {
        if (!window_)
            return;
        mark_runs({{first, 0}, {last, model_->line_length(last)}});
    }

    // The document holds exactly the model's text `span`.
    void fill(const window_span& span)
    {
        QTextDocument& document = *edit_.document();
        QTextCursor cursor(&document);
        cursor.beginEditBlock();
        cursor.setPosition(document.characterCount() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(text_between(span.start, span.end));
        cursor.endEditBlock();
    }

    // The model's text from `from` to `to` as the widget shows it, the lines
    // joined by '\n'.
    QString text_between(const position& from, const position& to) const
    {
        const auto part = [&](std::size_t line) {
            const std::size_t length = model_->line_length(line);
            const std::size_t begin = std::min(line == from.line ? from.column : 0, length);
            const std::size_t end = std::max(begin, std::min(line == to.line ? to.column : length, length));
            return std::pair{begin, end};
        };
        qsizetype size = 0;
        for (std::size_t line = from.line; line <= to.line; ++line) {
            const auto [begin, end] = part(line);
            size += qsizetype(end - begin) + (line < to.line ? 1 : 0);
        }
        QString text(size, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (std::size_t line = from.line; line <= to.line; ++line) {
            const auto [begin, end] = part(line);
            const auto& units = model_->line(line);
            out = copy_widget_units(units.data() + begin, units.data() + end, out);
            if (line < to.line)
                *out++ = u'\n';
        }
        return text;
    }

    // Puts the widget's cursor where the selection is, while the window
    // changes: the lines of a document filled anew are not laid out for the
    // cursor the fill left at the document's end (which the widget would
    // lay out to paint it away).
    void place_cursor(const position& anchor, const position& caret)
    {
        const QTextDocument& document = *edit_.document();
        QTextCursor cursor = edit_.textCursor();
        cursor.beginEditBlock();
        cursor.setPosition(document_position(document, anchor));
        cursor.setPosition(document_position(document, caret), QTextCursor::KeepAnchor);
        cursor.endEditBlock();
        set_cursor_in_place(cursor);
        shown_ = edit_.textCursor();
    }

    // Sets the widget's cursor without the widget scrolling to it: QTextEdit
    // scrolls to every cursor it is given, and one at the window's end (the
    // caret outside it) or after a move of the window is not where the user
    // looks.
    void set_cursor_in_place(const QTextCursor& cursor)
    {
        QScrollBar& vertical = *edit_.verticalScrollBar();
        QScrollBar& horizontal = *edit_.horizontalScrollBar();
        const int top = vertical.value();
        const int left = horizontal.value();
        const QSignalBlocker quiet_vertical(&vertical);
        const QSignalBlocker quiet_horizontal(&horizontal);
        edit_.setTextCursor(cursor);
        vertical.setValue(top);
        horizontal.setValue(left);
    }

    // The pre-edit shown at the widget's cursor, when the window holds the
    // caret; taken away from where it was shown before.
    void keep_preedit()
    {
        if (preedit_.isEmpty() || input_method_event_)
            return;
        const QTextCursor cursor = edit_.textCursor();
        const bool held = holds_position(*edit_.document(), selection_->caret());
        const QTextBlock block = preedit_block_.block();
        if (held && block == cursor.block() && block.layout()->preeditAreaText() == preedit_
            && block.layout()->preeditAreaPosition() == cursor.positionInBlock())
            return;
        hide_preedit();
        if (!held)
            return;
        const int at = cursor.positionInBlock();
        QList<QTextLayout::FormatRange> formats = preedit_formats_;
        for (QTextLayout::FormatRange& format : formats)
            format.start += at;
        // The layout tells the document of the change, which is no text.
        const reentrancy_guard writing(mirroring_);
        QTextLayout& layout = *cursor.block().layout();
        layout.setPreeditArea(at, preedit_);
        layout.setFormats(formats);
        follow_preedit_block(cursor.block());
    }

    // The pre-edit is shown in the layout of `block`, which a line break
    // put into the block gives to the block's first part, whichever part
    // holds the pre-edit's place: a cursor at the block's start that text
    // put in there does not move stays in that part.
    void follow_preedit_block(const QTextBlock& block)
    {
        preedit_block_ = QTextCursor(block);
        preedit_block_.setKeepPositionOnInsert(true);
    }

    // Takes the pre-edit that the widget shows at its cursor as the one
    // composed; false when it shows none there.
    bool take_cursor_preedit()
    {
        const QTextCursor cursor = edit_.textCursor();
        const QTextLayout* layout = cursor.block().layout();
        if (!layout || layout->preeditAreaText().isEmpty())
            return false;
        if (preedit_block_.block() != cursor.block())
            hide_preedit();
        preedit_ = layout->preeditAreaText();
        preedit_formats_.clear();
        for (QTextLayout::FormatRange format : layout->formats()) {
            format.start -= layout->preeditAreaPosition();
            preedit_formats_.push_back(format);
        }
        follow_preedit_block(cursor.block());
        return true;
    }

    // Before the window changes the document's blocks. While an input
    // method's event is handled, what QTextEdit shows at its cursor is the
    // event's pre-edit: it is taken first, and shown again at the cursor
    // once the event is handled.
    void hide_shown_preedit()
    {
        if (input_method_event_)
            take_cursor_preedit();
        hide_preedit();
    }

    // Takes the pre-edit away from where it is shown.
    void hide_preedit()
    {
        const QTextBlock block = preedit_block_.block();
        if (!block.isValid() || preedit_.isEmpty() || block.layout()->preeditAreaText() != preedit_)
            return;
        const reentrancy_guard writing(mirroring_);
        block.layout()->setPreeditArea(-1, QString());
        block.layout()->clearFormats();
    }

    QTextEdit& edit_;
    Model* model_ = nullptr;
    SelectionModel* selection_ = nullptr;
    model_lines lines_;
    line_window_layout* window_ = nullptr;
    bool mirroring_ = false;
    bool suspended_ = false;
    // Between an edit and the selection following it.
    bool shifting_ = false;
    bool caret_was_held_ = false;
    int caret_width_ = 1;
    // Where the mirror put the widget's cursor (it moves with the document's
    // changes as the widget's does).
    QTextCursor shown_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
    boost::signals2::scoped_connection selection_connection_;
    boost::signals2::scoped_connection inserted_late_connection_;
    boost::signals2::scoped_connection erased_late_connection_;
    // The input method's pre-edit: its text and formats (from its start),
    // and the block whose layout shows it (`follow_preedit_block`).
    QString preedit_;
    QList<QTextLayout::FormatRange> preedit_formats_;
    QTextCursor preedit_block_;
    bool input_method_event_ = false;
    // The line that the window is to hold while a press brings it in.
    static constexpr std::size_t no_line = std::size_t(-1);
    std::size_t pointed_line_ = no_line;
};

} // namespace tmvc::qt::native
