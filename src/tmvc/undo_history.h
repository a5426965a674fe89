#pragma once

// The undo and redo lists of one text, capped at `max_steps` steps, and the
// distance of the current text from the saved state.
//
// Recorded steps hold absolute positions, so they only fit the text while
// every change of the text is either recorded or replayed from the history.
// Edits that the history accounts for run inside a `tracked_edit`; a change of
// the text outside one must be reported with `discard_steps` and
// `mark_modified` (the edit controller does so for its model), after which
// undo and redo can no longer address text that moved.

#include "tmvc/modification.h"

#include <boost/signals2/signal.hpp>

#include <climits>
#include <cstddef>
#include <list>
#include <memory>

namespace tmvc {

template <class Char>
class basic_undo_history {
public:
    using step_type = std::unique_ptr<modification<Char>>;
    using step_list = std::list<step_type>;

    static constexpr std::size_t max_steps = 1000;
    // `level` value of a text from which the saved state cannot be reached.
    static constexpr int unreachable_level = INT_MAX;

    // The undo list became empty or stopped being empty.
    boost::signals2::signal<void()> can_undo_changed;
    // The redo list became empty or stopped being empty.
    boost::signals2::signal<void()> can_redo_changed;
    // `level` became 0 or stopped being 0.
    boost::signals2::signal<void()> saved_state_changed;

    basic_undo_history() = default;
    basic_undo_history(const basic_undo_history&) = delete;
    basic_undo_history& operator=(const basic_undo_history&) = delete;

    ~basic_undo_history()
    {
        redo_list_.clear();
        undo_list_.clear();
    }

    // Done steps, oldest first; the next to undo is at the back.
    const step_list& undo_list() const { return undo_list_; }
    // Undone steps; the next to redo is at the back.
    const step_list& redo_list() const { return redo_list_; }
    bool can_undo() const { return !undo_list_.empty(); }
    bool can_redo() const { return !redo_list_.empty(); }

    // Steps between the current text and the saved state: 0 is the saved
    // state, negative when it lies in the redo list, `unreachable_level` when
    // it can no longer be reached.
    int level() const { return level_; }

    // Appends one undo step, drops the oldest beyond the cap and empties the
    // redo list.
    void push_modification(step_type step)
    {
        if (!step)
            return;
        const bool undo_was_empty = undo_list_.empty();
        const bool redo_was_empty = redo_list_.empty();
        const bool was_saved = level_ == 0;
        undo_list_.push_back(std::move(step));
        if (undo_list_.size() > max_steps)
            undo_list_.pop_front();
        redo_list_.clear();
        if (level_ < 0)
            level_ = unreachable_level;
        else if (level_ != unreachable_level)
            ++level_;
        if (undo_was_empty)
            can_undo_changed();
        if (!redo_was_empty)
            can_redo_changed();
        if (was_saved)
            saved_state_changed();
    }

    // The back of the undo list has been reverted on the text: it moves to the
    // redo list.
    void step_undone()
    {
        if (undo_list_.empty())
            return;
        const bool redo_was_empty = redo_list_.empty();
        const int old_level = level_;
        redo_list_.splice(redo_list_.end(), undo_list_, std::prev(undo_list_.end()));
        if (level_ != unreachable_level)
            --level_;
        if (undo_list_.empty())
            can_undo_changed();
        if (redo_was_empty)
            can_redo_changed();
        if ((old_level == 0) != (level_ == 0))
            saved_state_changed();
    }

    // The back of the redo list has been applied again: it moves back to the
    // undo list.
    void step_redone()
    {
        if (redo_list_.empty())
            return;
        const bool undo_was_empty = undo_list_.empty();
        const int old_level = level_;
        undo_list_.splice(undo_list_.end(), redo_list_, std::prev(redo_list_.end()));
        if (level_ != unreachable_level)
            ++level_;
        if (undo_was_empty)
            can_undo_changed();
        if (redo_list_.empty())
            can_redo_changed();
        if ((old_level == 0) != (level_ == 0))
            saved_state_changed();
    }

    // Makes the current text the saved state; emits nothing.
    void mark_saved() { level_ = 0; }

    // The text differs from the saved state in a way no step can undo.
    void mark_modified()
    {
        const bool was_saved = level_ == 0;
        level_ = unreachable_level;
        if (was_saved)
            saved_state_changed();
    }

    // Drops every step, for a text that changed outside the history. The
    // saved state stays the current one when it was; otherwise it becomes
    // unreachable.
    void discard_steps()
    {
        const bool had_undo = !undo_list_.empty();
        const bool had_redo = !redo_list_.empty();
        redo_list_.clear();
        undo_list_.clear();
        if (level_ != 0)
            level_ = unreachable_level;
        if (had_undo)
            can_undo_changed();
        if (had_redo)
            can_redo_changed();
    }

    // True while an edit that the history accounts for (recorded, or replayed
    // from it) changes the text.
    bool tracking() const { return tracking_depth_ > 0; }

    // Marks the edits made during its lifetime as accounted for by the history.
    class tracked_edit {
    public:
        explicit tracked_edit(basic_undo_history& history) : history_(history) { ++history_.tracking_depth_; }
        ~tracked_edit() { --history_.tracking_depth_; }
        tracked_edit(const tracked_edit&) = delete;
        tracked_edit& operator=(const tracked_edit&) = delete;

    private:
        basic_undo_history& history_;
    };

private:
    step_list undo_list_;
    step_list redo_list_;
    int level_ = 0;
    int tracking_depth_ = 0;
};

using undo_history = basic_undo_history<wchar_t>;

} // namespace tmvc
