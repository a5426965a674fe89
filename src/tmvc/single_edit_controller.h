#pragma once

// The edit controller of one text: recorded edits (erase, insert, replace the
// selection, delete forward), undo and redo, and the editing commands behind
// the keys of a view (typing with overwrite and the unindenting closing brace,
// Return with automatic indentation, Backspace, Tab and Shift+Tab, clipboard
// through a clipboard that the caller passes in, input-method commits).
//
// Undo and redo replay recorded steps, which hold absolute positions. The
// controller keeps them valid: any change of its model that the history did
// not record or replay (a direct edit by another component) rebases the steps
// over it (those it overlaps are dropped with every older one, the redo steps
// go) and marks the text modified. A replay also checks that the text still
// matches the step before changing anything; a step that does not match
// drops the history instead of changing the wrong text.

#include "tmvc/basic_chars.h"
#include "tmvc/basic_clipboard.h"
#include "tmvc/edit_transaction.h"
#include "tmvc/erase_modification.h"
#include "tmvc/insert_modification.h"
#include "tmvc/modification_group.h"
#include "tmvc/position.h"
#include "tmvc/range.h"
#include "tmvc/reentrancy_guard.h"
#include "tmvc/replace_modification.h"
#include "tmvc/simple_single_selection_model.h"
#include "tmvc/std_selection_controller.h"
#include "tmvc/text_edit.h"
#include "tmvc/undo_history.h"
#include "utf/utf16.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tmvc {

template <class Model>
class single_edit_controller : public std_selection_controller<single_edit_controller<Model>, Model> {
    using base = std_selection_controller<single_edit_controller<Model>, Model>;

public:
    using model_type = Model;
    using char_type = typename Model::char_type;
    using string_type = std::basic_string<char_type>;
    using string_view_type = std::basic_string_view<char_type>;
    using clipboard_type = basic_clipboard<char_type>;
    using selection_model_type = simple_single_selection_model<Model>;
    using history_type = basic_undo_history<char_type>;
    using modification_type = modification<char_type>;

    // Indentation is one tab when false, `tab_width` spaces when true.
    bool use_spaces = false;
    // Width of an indentation unit made of spaces, and the spacing of tab stops.
    std::uint32_t tab_width = 4;
    // Typing replaces the character after the caret.
    bool overwrite = false;
    // Edits made through the controller are pushed onto the history; false
    // only while a step is replayed.
    bool recording = true;

    single_edit_controller(Model& model, selection_model_type& selection, history_type& history)
        : base(model), selection_(selection), history_(history),
          inserted_connection_(
              model.inserted.connect([this](const range& r) { on_text_changed(text_edit::insertion(r)); })),
          erased_connection_(model.erased.connect([this](const range& r) { on_text_changed(text_edit::erasure(r)); })),
          replaced_connection_(
              model.replaced.connect([this](const range& r) { on_text_changed(text_edit::replacement(r)); }))
    {}

    selection_model_type& selection() const { return selection_; }
    history_type& history() const { return history_; }

    // ---- recorded edits -------------------------------------------------

    void erase(const range& r)
    {
        const range c = this->model().clamp(r);
        if (!c.empty())
            erase_known(c, recording ? this->model().chars_of_range(c) : basic_chars<char_type>());
    }

    // Returns the range the text now occupies.
    range insert_at(const position& at, const char_type* first, const char_type* last)
    {
        Model& m = this->model();
        std::optional<typename history_type::tracked_edit> tracked;
        if (recording)
            tracked.emplace(history_);
        basic_chars<char_type> chars;
        const range r = recording ? m.insert_recorded(at, first, last, chars) : m.insert(at, first, last);
        tracked.reset();
        if (recording && !r.empty()) {
            auto step = std::make_unique<insert_modification<char_type>>(r, std::move(chars));
            step->kinds = history_.kinds_of(r);
            history_.push_modification(std::move(step));
        }
        return r;
    }

    range insert_at(const position& at, const string_type& text)
    {
        return insert_at(at, text.data(), text.data() + text.size());
    }

    // Erases the selection (one step), then inserts the text at the caret (a
    // second step).
    void replace_selection(const char_type* first, const char_type* last)
    {
        erase(this->selection_range());
        if (first != last)
            insert_at(this->caret(), first, last);
    }

    void replace_selection(const string_type& text) { replace_selection(text.data(), text.data() + text.size()); }

    void erase_selection() { erase(this->selection_range()); }

    // Puts `text` in place of `r` as a change that no undo step records (the
    // rejection of a change under review), and returns the range the text now
    // occupies. When it takes back exactly what one undo step did, only that
    // step leaves the history: the older ones still undo, and the saved state
    // stays reachable when it lay before the step. Otherwise the steps are
    // rebased over it as over any change that the history did not record.
    range replace_unrecorded(const range& r, const string_type& text)
    {
        return replace_unrecorded(r, text.data(), text.data() + text.size());
    }

    range replace_unrecorded(const range& r, const char_type* first, const char_type* last)
    {
        Model& m = this->model();
        const range c = m.clamp(r);
        const basic_chars<char_type> removed = m.chars_of_range(c);
        // One change for the history, not an erase and then an insertion,
        // each of which alone would overlap the step it takes back.
        const range inserted = replace_in_model(c, first, last);
        if (c.empty() && inserted.empty())
            return inserted;
        // Most texts go in unit for unit: then they are what was added, and a
        // text of many megabytes is not copied only to be compared.
        basic_chars<char_type> added;
        std::span<const char_type> added_units(first, last);
        if (!Model::inserted_as_is(first, last)) {
            added = m.chars_of_range(inserted);
            added_units = added;
        }
        if (!history_.rebase_over_reversal({c.start, c.end, inserted.end}, removed, added_units))
            history_.mark_modified();
        return inserted;
    }

    // Puts `text` in place of `r` as a direct edit by another component (the
    // agent's replacement), and returns the range the text now occupies. The
    // steps are rebased over it as one change, as over any change that the
    // history did not record. Seen as an erase and then an insertion, the
    // insertion would land on the point that the erase left and could no
    // longer tell whether it stands for the text before a step's point or
    // after it: a deleted text that Undo puts back there could come out on
    // the wrong side of the new text.
    range replace_directly(const range& r, const string_type& text)
    {
        const range c = this->model().clamp(r);
        const range inserted = replace_in_model(c, text);
        if (c.empty() && inserted.empty())
            return inserted;
        history_.rebase_over({c.start, c.end, inserted.end});
        history_.mark_modified();
        return inserted;
    }

    // Text committed by an input method: it replaces the selection, or, when
    // the commit replaces `replaced_length` units starting `replaced_from`
    // units from the caret, those units (on the caret's line, once the
    // selection is gone).
    void commit_input(const string_type& text, std::int64_t replaced_from = 0, std::int64_t replaced_length = 0)
    {
        if (replaced_from == 0 && replaced_length == 0) {
            replace_selection(text);
        } else {
            erase_selection();
            const position caret = this->caret();
            const auto length = static_cast<std::int64_t>(this->model().line_length(caret.line));
            const std::int64_t from =
                std::clamp<std::int64_t>(static_cast<std::int64_t>(caret.column) + replaced_from, 0, length);
            const std::int64_t to = std::clamp<std::int64_t>(from + replaced_length, from, length);
            this->select({caret.line, static_cast<std::size_t>(from)}, {caret.line, static_cast<std::size_t>(to)});
            replace_selection(text);
        }
        this->remembered_column = 0;
    }

    // Erases the selection, or else the character (or line break) after the caret.
    void delete_forward()
    {
        const range r = this->selection_range();
        if (!r.empty()) {
            erase(r);
            return;
        }
        const Model& m = this->model();
        const position caret = r.start;
        if (caret.column < m.line_length(caret.line))
            erase({caret, {caret.line, utf::next_column(m.line(caret.line), caret.column)}});
        else if (caret.line + 1 < m.line_count())
            erase({caret, {caret.line + 1, 0}});
    }

    // ---- undo and redo --------------------------------------------------

    void undo()
    {
        if (history_.undo_list().empty())
            return;
        if (!revert_modification(*history_.undo_list().back())) {
            drop_history();
            return;
        }
        history_.step_undone();
    }

    void redo()
    {
        if (history_.redo_list().empty())
            return;
        if (!apply_modification(*history_.redo_list().back())) {
            drop_history();
            return;
        }
        history_.step_redone();
    }

    // Replays a step backward. Returns false, having changed nothing of the
    // member that failed, when the text no longer matches the step.
    bool revert_modification(const modification_type& step)
    {
        const reentrancy_guard not_recording(recording, false);
        const typename history_type::tracked_edit tracked(history_);
        return revert(step);
    }

    // Replays a step forward; false as above.
    bool apply_modification(const modification_type& step)
    {
        const reentrancy_guard not_recording(recording, false);
        const typename history_type::tracked_edit tracked(history_);
        return apply(step);
    }

    // ---- editing commands -----------------------------------------------

    void type_character(char_type ch) { type_character(string_view_type(&ch, 1)); }

    // Types one character given as its code units (one, or a surrogate pair):
    // one undo step, besides the erase of a selection it replaces.
    void type_character(string_view_type ch)
    {
        if (ch.empty())
            return;
        Model& m = this->model();
        const range sel = this->selection_range();
        const position caret = this->caret();
        const bool line_break = ch.size() == 1 && Model::is_line_break(ch.front());
        if (overwrite && !line_break && sel.empty() && caret.column < m.line_length(caret.line)) {
            const std::size_t next = utf::next_column(m.line(caret.line), caret.column);
            if (next - caret.column == ch.size()) {
                overwrite_at(caret, ch);
                return;
            }
            // A character of another length (a surrogate pair against one
            // unit) is erased and inserted, in one undo step.
            {
                edit_transaction<Model> transaction(m, history_);
                transaction.erase({caret, {caret.line, next}});
                transaction.insert(caret, ch.data(), ch.data() + ch.size());
            }
            const position after{caret.line, caret.column + ch.size()};
            this->select(after, after);
            return;
        }
        if (ch.size() == 1 && ch.front() == char_type('}') && sel.empty() && caret.line > 0
            && caret.column == m.line_length(caret.line) && is_blank_line(caret.line))
            unindent_closing_brace_line(caret.line);
        erase(this->selection_range());
        insert_at(this->caret(), ch.data(), ch.data() + ch.size());
    }

    void toggle_overwrite() { overwrite = !overwrite; }

    // Return: a line break and the indentation of the nearest non-blank line
    // at or above the caret, one unit more after a line ending in '{'.
    void new_line()
    {
        clear_blank_line();
        const Model& m = this->model();
        const position s = this->selection_range().start;
        const auto& line = m.line(s.line);
        const bool text_before =
            std::any_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(std::min(s.column, line.size())),
                        [](char_type c) { return !is_blank(c); });
        const std::size_t base_line = text_before || s.line == 0 ? s.line : s.line - 1;
        const auto [j, indentation] = indentation_above(base_line);
        string_type text(1, char_type('\n'));
        text += indentation;
        if (j) {
            const std::optional<std::size_t> k =
                *j == s.line ? last_non_blank_before(s.line, s.column) : last_non_blank_before(*j, m.line_length(*j));
            if (k && m.line(*j)[*k] == char_type('{'))
                text += indentation_unit();
        }
        erase(this->selection_range());
        insert_at(this->caret(), text);
    }

    // Backspace: the selection, or else the character (or line break) before the caret.
    void delete_backward()
    {
        const range r = this->selection_range();
        if (!r.empty()) {
            erase(r);
            return;
        }
        const position caret = r.start;
        if (caret.column > 0)
            erase({{caret.line, utf::previous_column(this->model().line(caret.line), caret.column)}, caret});
        else if (caret.line > 0)
            erase({{caret.line - 1, this->model().line_length(caret.line - 1)}, caret});
    }

    // Empties the caret's line when it holds nothing but blanks.
    void clear_blank_line()
    {
        const std::size_t line = this->caret().line;
        if (is_blank_line(line))
            erase({{line, 0}, {line, this->model().line_length(line)}});
    }

    // Tab (indent) and Shift+Tab (unindent), one undo step per call.
    void indent(bool unindent)
    {
        edit_transaction<Model> transaction(this->model(), history_);
        const Model& m = this->model();
        const range r = this->selection_range();
        const position caret = this->caret();
        const position anchor = this->anchor();
        const bool block = r.start.line != r.end.line
            || (r.start.line == caret.line && m.line_length(caret.line) > 0 && r.start.column == 0
                && r.end.column == m.line_length(caret.line));
        if (block && unindent)
            unindent_block(transaction, r, anchor, caret);
        else if (block)
            indent_block(transaction, r, anchor, caret);
        else if (unindent)
            unindent_at_caret(transaction, r);
        else
            indent_at_caret(transaction, r);
    }

    // The selection's text goes to the clipboard (an empty text when nothing
    // is selected); Cut then erases the selection. The text is copied once,
    // for both the clipboard and the undo step.
    void cut(clipboard_type& clipboard)
    {
        const range r = this->model().clamp(this->selection_range());
        basic_chars<char_type> chars = this->model().chars_of_range(r);
        clipboard.set_text_filled(
            chars.size(), [&chars](char_type* room) { copy_chars(chars.data(), chars.data() + chars.size(), room); });
        if (!r.empty())
            erase_known(r, std::move(chars));
    }

    // The selection's text is written straight into the clipboard's room.
    void copy(clipboard_type& clipboard) const
    {
        const Model& m = this->model();
        const auto units = m.units_of_range(this->selection_range());
        clipboard.set_text_filled(units.size, [&](char_type* room) { m.copy_units(units, room); });
    }

    void paste(const clipboard_type& clipboard)
    {
        clipboard.with_text(
            [this](string_view_type text) { replace_selection(text.data(), text.data() + text.size()); });
    }

    // ---- helpers of the commands ----------------------------------------

    static bool is_blank(char_type c) { return c == char_type(' ') || c == char_type('\t'); }

    // A non-empty line made only of blanks.
    bool is_blank_line(std::size_t line) const
    {
        const auto& l = this->model().line(line);
        return !l.empty() && std::all_of(l.begin(), l.end(), is_blank);
    }

    string_type indentation_unit() const
    {
        return use_spaces ? string_type(tab_width, char_type(' ')) : string_type(1, char_type('\t'));
    }

    // The nearest line at or above `line` that holds a character other than a
    // blank, and its blanks before that character; no line and no indentation
    // when there is none.
    std::pair<std::optional<std::size_t>, string_type> indentation_above(std::size_t line) const
    {
        const Model& m = this->model();
        for (std::size_t l = std::min(line, m.line_count() - 1) + 1; l-- > 0;) {
            const auto& text = m.line(l);
            const auto first = std::find_if(text.begin(), text.end(), [](char_type c) { return !is_blank(c); });
            if (first != text.end())
                return {l, string_type(text.begin(), first)};
        }
        return {std::nullopt, string_type()};
    }

    // The last column before `column` whose character is not a blank.
    std::optional<std::size_t> last_non_blank_before(std::size_t line, std::size_t column) const
    {
        const auto& text = this->model().line(line);
        for (std::size_t c = std::min(column, text.size()); c-- > 0;) {
            if (!is_blank(text[c]))
                return c;
        }
        return std::nullopt;
    }

private:
    // Erases `c` (a clamped range) and inserts `text` at its start, through
    // the model with the full signals, hidden from the history's own listener:
    // the caller accounts for the two edits as one change. Returns the range
    // the text now occupies.
    range replace_in_model(const range& c, const string_type& text)
    {
        return replace_in_model(c, text.data(), text.data() + text.size());
    }

    range replace_in_model(const range& c, const char_type* first, const char_type* last)
    {
        Model& m = this->model();
        const typename history_type::tracked_edit tracked(history_);
        m.erase(c);
        return m.insert(c.start, first, last);
    }

    // A change of the text that the history neither recorded nor replayed:
    // its steps are moved over it, and the saved text cannot come back by undo.
    void on_text_changed(const text_edit& change)
    {
        if (history_.tracking())
            return;
        history_.rebase_over(change);
        history_.mark_modified();
    }

    void drop_history()
    {
        history_.discard_steps();
        history_.mark_modified();
    }

    // The range lies inside the text and holds exactly `chars`.
    bool holds(const range& r, const basic_chars<char_type>& chars) const
    {
        const Model& m = this->model();
        return r.is_normalised() && m.contains(r.start) && m.contains(r.end)
            && m.range_holds(r, chars.data(), chars.data() + chars.size());
    }

    bool revert(const modification_type& step)
    {
        if (const auto* group = dynamic_cast<const modification_group<char_type>*>(&step)) {
            for (auto it = group->modifications.rbegin(); it != group->modifications.rend(); ++it) {
                if (!revert(**it))
                    return false;
            }
            return true;
        }
        if (const auto* insert = dynamic_cast<const insert_modification<char_type>*>(&step)) {
            if (!holds(insert->range, insert->chars))
                return false;
            erase_selected(insert->range);
            return true;
        }
        if (const auto* erase = dynamic_cast<const erase_modification<char_type>*>(&step)) {
            if (!this->model().contains(erase->range.start))
                return false;
            insert_selected(erase->range.start, erase->chars, erase->kinds);
            return true;
        }
        if (const auto* replace = dynamic_cast<const replace_modification<char_type>*>(&step)) {
            if (!holds(replace->range, replace->chars))
                return false;
            replace_selected(replace->range, replace->old_chars);
            return true;
        }
        return false;
    }

    bool apply(const modification_type& step)
    {
        if (const auto* group = dynamic_cast<const modification_group<char_type>*>(&step)) {
            for (const auto& member : group->modifications) {
                if (!apply(*member))
                    return false;
            }
            return true;
        }
        if (const auto* insert = dynamic_cast<const insert_modification<char_type>*>(&step)) {
            if (!this->model().contains(insert->range.start))
                return false;
            insert_selected(insert->range.start, insert->chars, insert->kinds);
            return true;
        }
        if (const auto* erase = dynamic_cast<const erase_modification<char_type>*>(&step)) {
            if (!holds(erase->range, erase->chars))
                return false;
            erase_selected(erase->range);
            return true;
        }
        if (const auto* replace = dynamic_cast<const replace_modification<char_type>*>(&step)) {
            if (!holds(replace->range, replace->old_chars))
                return false;
            replace_selected(replace->range, replace->chars);
            return true;
        }
        return false;
    }

    // Erases `c` (clamped, not empty), whose text `chars` holds when the
    // history records.
    void erase_known(const range& c, basic_chars<char_type>&& chars)
    {
        std::optional<typename history_type::tracked_edit> tracked;
        break_kinds kinds;
        if (recording) {
            kinds = history_.kinds_of(c);
            tracked.emplace(history_);
        }
        this->model().erase(c);
        tracked.reset();
        if (recording) {
            auto step = std::make_unique<erase_modification<char_type>>(c, std::move(chars));
            step->kinds = std::move(kinds);
            history_.push_modification(std::move(step));
        }
    }

    // Deletes the range; the caret ends at its start. The range is never
    // selected on the way: a selection that shows for the length of one step
    // would still be heard by everything that follows the selection.
    void erase_selected(const range& r)
    {
        erase(r);
        this->select(r.start, r.start);
    }

    // Puts the caret at `at` and inserts there; the caret ends after the text.
    // The breaks put back take the kinds they had when the step was made.
    void insert_selected(const position& at, const basic_chars<char_type>& chars, const break_kinds& kinds)
    {
        const position start = this->model().clamp(at);
        this->select(start, start);
        replace_selection(chars.data(), chars.data() + chars.size());
        history_.restore_kinds({start, this->caret()}, kinds);
    }

    void replace_selected(const range& r, const basic_chars<char_type>& chars)
    {
        this->select(r.start, r.start);
        this->select(this->anchor(), r.end);
        replace_selection(chars.data(), chars.data() + chars.size());
    }

    // Overwrite typing: the character at the caret, as long as `ch`, is
    // replaced in place.
    void overwrite_at(const position& caret, string_view_type ch)
    {
        Model& m = this->model();
        const range r{caret, {caret.line, caret.column + ch.size()}};
        basic_chars<char_type> old_chars;
        std::optional<typename history_type::tracked_edit> tracked;
        if (recording) {
            old_chars = m.chars_of_range(r);
            tracked.emplace(history_);
        }
        const bool replaced = m.replace(caret, ch.data(), ch.data() + ch.size()) == r;
        tracked.reset();
        if (!replaced)
            return; // a line break, which no line holds
        if (recording)
            history_.push_modification(std::make_unique<replace_modification<char_type>>(
                r, basic_chars<char_type>(ch.begin(), ch.end()), std::move(old_chars)));
        const position after = r.end;
        this->select(after, after);
    }

    // A '}' typed at the end of a blank line removes one indentation level
    // when the line begins with the indentation of the nearest line above.
    void unindent_closing_brace_line(std::size_t line)
    {
        const Model& m = this->model();
        const string_type indentation = indentation_above(line - 1).second;
        const auto& text = m.line(line);
        if (text.size() < indentation.size() || !std::equal(indentation.begin(), indentation.end(), text.begin()))
            return;
        const std::size_t length = text.size();
        if (text.back() == char_type('\t')) {
            erase({{line, length - 1}, {line, length}});
        } else if (tab_width > 0 && length >= tab_width
                   && std::all_of(text.end() - static_cast<std::ptrdiff_t>(tab_width), text.end(),
                                  [](char_type c) { return c == char_type(' '); })) {
            erase({{line, length - tab_width}, {line, length}});
        }
    }

    void unindent_block(edit_transaction<Model>& transaction, const range& r, const position& anchor,
                        const position& caret)
    {
        const Model& m = this->model();
        std::size_t removed_at_caret = 0;
        std::size_t removed_at_anchor = 0;
        for (std::size_t l = r.start.line; l <= r.end.line; ++l) {
            const auto& text = m.line(l);
            std::size_t n = 0;
            if (!text.empty() && text[0] == char_type('\t')) {
                n = 1;
            } else {
                while (n < tab_width && n < text.size() && text[n] == char_type(' '))
                    ++n;
            }
            if (n > 0)
                transaction.erase({{l, 0}, {l, n}});
            if (l == caret.line)
                removed_at_caret = n;
            if (l == anchor.line)
                removed_at_anchor = n;
        }
        const position new_anchor{anchor.line, anchor.column - std::min(removed_at_anchor, anchor.column)};
        const position new_caret{caret.line, caret.column - std::min(removed_at_caret, caret.column)};
        this->select(new_anchor, new_anchor);
        this->select(new_anchor, new_caret);
    }

    void indent_block(edit_transaction<Model>& transaction, const range& r, const position& anchor,
                      const position& caret)
    {
        const string_type unit = indentation_unit();
        for (std::size_t l = r.start.line; l <= r.end.line; ++l)
            transaction.insert({l, 0}, unit);
        const std::size_t n = unit.size();
        position new_anchor;
        position new_caret;
        if (anchor.line != caret.line) {
            new_anchor = {anchor.line, anchor.column + n};
            new_caret = {caret.line, caret.column + n};
        } else if (caret.column != 0) {
            new_anchor = {caret.line, 0};
            new_caret = {caret.line, caret.column + n};
        } else {
            new_anchor = {anchor.line, anchor.column + n};
            new_caret = {caret.line, 0};
        }
        this->select(new_anchor, new_anchor);
        this->select(new_anchor, new_caret);
    }

    void unindent_at_caret(edit_transaction<Model>& transaction, const range& r)
    {
        if (!r.empty()) {
            transaction.erase(r);
            return;
        }
        const position caret = r.start;
        if (caret.column == 0)
            return;
        const auto& text = this->model().line(caret.line);
        if (text[caret.column - 1] == char_type('\t')) {
            transaction.erase({{caret.line, caret.column - 1}, caret});
            return;
        }
        const std::size_t width = std::max<std::uint32_t>(tab_width, 1);
        const std::size_t remainder = caret.column % width;
        const std::size_t stop =
            remainder != 0 ? caret.column - remainder : caret.column - std::min(width, caret.column);
        std::size_t column = caret.column;
        while (column > stop && text[column - 1] == char_type(' '))
            --column;
        transaction.erase({{caret.line, column}, caret});
    }

    void indent_at_caret(edit_transaction<Model>& transaction, const range& r)
    {
        transaction.erase(r);
        const position caret = this->caret();
        if (use_spaces) {
            const std::size_t width = std::max<std::uint32_t>(tab_width, 1);
            transaction.insert(caret, string_type(width - caret.column % width, char_type(' ')));
        } else {
            transaction.insert(caret, string_type(1, char_type('\t')));
        }
    }

    selection_model_type& selection_;
    history_type& history_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
};

} // namespace tmvc
