#pragma once

// The caret-moving half of the edit controller: vertical moves with a
// remembered column, line starts and ends, and word moves. `Derived` supplies
// the selection model through `selection()`.

#include "tmvc/char_class.h"
#include "tmvc/position.h"
#include "tmvc/range.h"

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
    // Lines moved by Page Up and Page Down when the view gives no target.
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
    const Derived& derived() const { return static_cast<const Derived&>(*this); }
    Derived& derived() { return static_cast<Derived&>(*this); }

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
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
};

} // namespace tmvc
