#pragma once

// The caret-moving half of the edit controller: character, word, line and
// page moves with a remembered column for vertical ones, word selection and
// mouse selection. A view moves the selection only through these operations.
// `Derived` supplies the selection model through `selection()`.

#include "tmvc/char_class.h"
#include "tmvc/position.h"
#include "tmvc/range.h"
#include "utf/utf16.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace tmvc {

template <class Derived, class Model>
class std_selection_controller {
public:
    // A left-button drag is selecting.
    bool mouse_selecting = false;
    // Lines moved by Page Up and Page Down without a target: for use without
    // a view. A view measures its page (its height, wrapped or not) and
    // always gives the target.
    std::size_t page_lines = 1;
    // The column kept across vertical moves; 0 means none is remembered.
    std::size_t remembered_column = 0;

    explicit std_selection_controller(Model& model)
        : model_(model), inserted_connection_(model.inserted.connect([this](const range&) { remembered_column = 0; })),
          erased_connection_(model.erased.connect([this](const range&) { remembered_column = 0; })),
          replaced_connection_(model.replaced.connect([this](const range&) { remembered_column = 0; }))
    {}

    std_selection_controller(const std_selection_controller&) = delete;
    std_selection_controller& operator=(const std_selection_controller&) = delete;

    Model& model() const { return model_; }

    // Caret and anchor, the smaller first.
    range selection_range() const { return range{anchor(), caret()}.normalised(); }

    // The selection's ends, clamped to the text: a selection left behind by a
    // change that bypassed the model's signals still addresses the text only.
    position caret() const { return model_.clamp(derived().selection().caret()); }
    position anchor() const { return model_.clamp(derived().selection().anchor()); }

    // Sets the selection and forgets the remembered column.
    void select(const position& anchor, const position& caret)
    {
        derived().selection().set_selection(anchor, caret);
        remembered_column = 0;
    }

    // One character left (a surrogate pair as a whole); from a line's start
    // to the end of the line before. A step that cannot move still collapses
    // a selection when not extending.
    void move_left(bool extend)
    {
        position p = caret();
        if (p.column > 0) {
            p.column = utf::previous_column(model_.line(p.line), p.column);
        } else if (p.line > 0) {
            --p.line;
            p.column = model_.line_length(p.line);
        }
        move_to(p, extend);
        remembered_column = 0;
    }

    // One character right; from a line's end to the start of the next line.
    void move_right(bool extend)
    {
        position p = caret();
        const auto& line = model_.line(p.line);
        if (p.column < line.size()) {
            p.column = utf::next_column(line, p.column);
        } else if (p.line + 1 < model_.line_count()) {
            ++p.line;
            p.column = 0;
        }
        move_to(p, extend);
        remembered_column = 0;
    }

    // Page Up and Page Down: to the target (clamped to the text; the
    // remembered column stays), or else `page_lines` lines up or down at the
    // caret's column.
    void move_page_up(bool extend, const std::optional<position>& target) { move_page(false, extend, target); }
    void move_page_down(bool extend, const std::optional<position>& target) { move_page(true, extend, target); }

    // Selects the run (word, white space or other characters) of the
    // character at `p`, the anchor at its start and the caret at its end; at
    // or past a line's end the caret goes to `p`.
    void select_word(const position& p)
    {
        const position at = model_.clamp(p);
        const auto& line = model_.line(at.line);
        if (at.column >= line.size()) {
            select(at, at);
            return;
        }
        const char_class kind = classify_char(line[at.column]);
        select({at.line, skip_backward(line, at.column, kind)}, {at.line, skip_forward(line, at.column + 1, kind)});
    }

    // A left-button press places the caret, or with `extend` (Shift held)
    // moves it there and keeps the anchor; a double click selects the run
    // under the pointer. Either starts a drag that moves the caret and keeps
    // the anchor until the button is released.
    void mouse_press(const position& p, bool extend = false)
    {
        line_clicked_.reset();
        select(extend ? anchor() : p, p);
        mouse_selecting = true;
    }

    void mouse_double_click(const position& p)
    {
        line_clicked_.reset();
        mouse_selecting = true;
        select_word(p);
    }

    // A triple click selects the whole line under the pointer with its line
    // break (the last line up to its end), as a text widget selects its
    // paragraph: a cut or a drop then takes the line away whole. A drag
    // after it selects whole lines, from that line to the line dragged to.
    void mouse_triple_click(const position& p)
    {
        const position at = model_.clamp(p);
        line_clicked_ = at.line;
        mouse_selecting = true;
        select({at.line, 0}, after_line(at.line));
    }

    void mouse_drag(const position& p)
    {
        if (!mouse_selecting)
            return;
        if (!line_clicked_) {
            select(anchor(), p);
            return;
        }
        // The line clicked stays selected; the anchor goes to its far end
        // from the caret, and the caret to the near end of the line dragged
        // to.
        const position at = model_.clamp(p);
        const position first = model_.clamp(position{*line_clicked_, 0});
        const position last = after_line(first.line);
        if (at < first)
            select(last, {at.line, 0});
        else if (last < at)
            select(first, after_line(at.line));
        else
            select(first, last);
    }

    void mouse_release() { mouse_selecting = false; }

    // A target (from a view that wraps lines) is clamped to the text;
    // without one the caret goes to the next line at the remembered column.
    void move_down(bool extend, const std::optional<position>& target)
    {
        if (target)
            move_to(clamp_target(*target), extend);
        else
            move_down(extend);
    }

    void move_down(bool extend)
    {
        const position caret = this->caret();
        if (caret.line + 1 >= model_.line_count())
            return;
        move_to({caret.line + 1, std::min(vertical_column(caret), model_.line_length(caret.line + 1))}, extend);
    }

    void move_up(bool extend, const std::optional<position>& target)
    {
        if (target)
            move_to(clamp_target(*target), extend);
        else
            move_up(extend);
    }

    void move_up(bool extend)
    {
        const position caret = this->caret();
        if (caret.line == 0)
            return;
        move_to({caret.line - 1, std::min(vertical_column(caret), model_.line_length(caret.line - 1))}, extend);
    }

    // The target is used as it is; without one the start of the caret's line.
    void move_to_line_start(bool extend, const std::optional<position>& target)
    {
        if (target) {
            move_to(*target, extend);
            remembered_column = 0;
        } else {
            move_to_line_start(extend);
        }
    }

    void move_to_line_start(bool extend)
    {
        const position caret = this->caret();
        move_to({caret.line, 0}, extend);
        remembered_column = 0;
    }

    void move_to_line_end(bool extend, const std::optional<position>& target)
    {
        if (target) {
            move_to(*target, extend);
            remembered_column = 0;
        } else {
            move_to_line_end(extend);
        }
    }

    void move_to_line_end(bool extend)
    {
        const position caret = this->caret();
        move_to({caret.line, model_.line_length(caret.line)}, extend);
        remembered_column = 0;
    }

    // The start and the end of the whole text (the end of its last line).
    void move_to_text_start(bool extend)
    {
        move_to({0, 0}, extend);
        remembered_column = 0;
    }

    void move_to_text_end(bool extend)
    {
        move_to(model_.end_position(), extend);
        remembered_column = 0;
    }

    // To the start of the next run: a word or other run and the blanks after
    // it, or a run of blanks; from a line's end to the next line's start.
    void move_word_right(bool extend)
    {
        const position caret = this->caret();
        const auto& line = model_.line(caret.line);
        position target;
        if (caret.column >= line.size()) {
            if (caret.line + 1 >= model_.line_count())
                return;
            target = {caret.line + 1, 0};
        } else {
            std::size_t column = caret.column;
            const char_class first = classify_char(line[column]);
            column = skip_forward(line, column, first);
            if (first != char_class::space)
                column = skip_forward(line, column, char_class::space);
            target = {caret.line, column};
        }
        move_to(target, extend);
        remembered_column = 0;
    }

    // Back to the start of the previous run, passing blanks first; from a
    // line's start to the previous line's end.
    void move_word_left(bool extend)
    {
        const position caret = this->caret();
        const auto& line = model_.line(caret.line);
        position target;
        if (caret.column == 0) {
            if (caret.line == 0)
                return;
            target = {caret.line - 1, model_.line_length(caret.line - 1)};
        } else {
            std::size_t column = std::min(caret.column, line.size());
            column = skip_backward(line, column, char_class::space);
            if (column != 0)
                column = skip_backward(line, column, classify_char(line[column - 1]));
            target = {caret.line, column};
        }
        move_to(target, extend);
        remembered_column = 0;
    }

    // The whole text selected, the caret at its end.
    void select_all()
    {
        auto& s = derived().selection();
        s.set_selection({0, 0}, {0, 0});
        s.set_selection({0, 0}, model_.end_position());
        remembered_column = 0;
    }

protected:
    ~std_selection_controller() = default;

    // The caret goes to `caret`; the anchor stays when extending and follows
    // the caret otherwise.
    void move_to(const position& caret, bool extend)
    {
        derived().selection().set_selection(extend ? anchor() : caret, caret);
    }

private:
    void move_page(bool down, bool extend, const std::optional<position>& target)
    {
        if (target) {
            move_to(model_.clamp(*target), extend);
            return;
        }
        const position caret = this->caret();
        const std::size_t last = model_.line_count() - 1;
        const std::size_t step = std::min(page_lines, last);
        const std::size_t line = down ? std::min(caret.line + step, last) : caret.line - std::min(step, caret.line);
        move_to({line, std::min(caret.column, model_.line_length(line))}, extend);
        remembered_column = 0;
    }

    const Derived& derived() const { return static_cast<const Derived&>(*this); }
    Derived& derived() { return static_cast<Derived&>(*this); }

    // The start of the line after `line`, or the end of the text after the
    // last line.
    position after_line(std::size_t line) const
    {
        if (line + 1 < model_.line_count())
            return {line + 1, 0};
        return {line, model_.line_length(line)};
    }

    position clamp_target(const position& target) const
    {
        const std::size_t line = std::min(target.line, model_.line_count() - 1);
        return {line, std::min(target.column, model_.line_length(line))};
    }

    std::size_t vertical_column(const position& caret)
    {
        if (remembered_column == 0)
            remembered_column = caret.column;
        return remembered_column;
    }

    template <class Line>
    static std::size_t skip_forward(const Line& line, std::size_t column, char_class kind)
    {
        while (column < line.size() && classify_char(line[column]) == kind)
            ++column;
        return column;
    }

    template <class Line>
    static std::size_t skip_backward(const Line& line, std::size_t column, char_class kind)
    {
        while (column > 0 && classify_char(line[column - 1]) == kind)
            --column;
        return column;
    }

    Model& model_;
    // The line a triple click selected, while a drag after it selects lines.
    std::optional<std::size_t> line_clicked_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
};

} // namespace tmvc
