#pragma once

// The undo and redo lists of one text, capped at `max_steps` steps, and the
// distance of the current text from the saved state.
//
// Recorded steps hold absolute positions, so they only fit the text while
// every change of the text is either recorded, replayed from the history, or
// rebased into it. Edits that the history accounts for run inside a
// `tracked_edit`; a change of the text outside one must be reported with
// `rebase_over` and `mark_modified` (the edit controller does so for its
// model). Rebasing moves every undo step that lies wholly before or after the
// change to where its text now stands; a step that overlaps the change can no
// longer be undone, and neither can any step older than it, since undo goes
// back in order. The redo list is dropped: its steps were made for a text
// that no longer comes back.
//
// A change that takes back exactly what one step did (the rejection of a text
// action's answer) is the exception: that step goes, and the older ones stay
// as they are, since the text is again the one they were made for.

#include "tmvc/break_kind_keeper.h"
#include "tmvc/erase_modification.h"
#include "tmvc/insert_modification.h"
#include "tmvc/modification.h"
#include "tmvc/modification_group.h"
#include "tmvc/replace_modification.h"
#include "tmvc/text_edit.h"

#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

    // The keeper of the text's break kinds, or none; it outlives the history
    // or is taken away first.
    void set_break_kind_keeper(break_kind_keeper* keeper) { keeper_ = keeper; }

    // The kinds of the line breaks inside `r`, for a step that takes or puts
    // in that text; none without a keeper.
    break_kinds kinds_of(const range& r) const
    {
        if (!keeper_ || r.start.line == r.end.line)
            return {};
        return keeper_->kinds_of(r);
    }

    // The breaks inside `r`, just put back by a replay or a rejection, take
    // the kinds they had.
    void restore_kinds(const range& r, const break_kinds& kinds)
    {
        if (keeper_ && !kinds.empty())
            keeper_->restore(r, kinds);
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

    // Rebases the undo steps over `change`, a change of the text that the
    // history did not record: newest first, each step that lies wholly before
    // or after it is moved to where its text now stands, and the first step
    // that overlaps it is dropped with every older one. The redo list is
    // emptied. `level` is left alone (see `mark_modified`).
    void rebase_over(const text_edit& change) { rebase(change, nullptr); }

    // Rebases the undo steps over `change`, which removed the characters
    // `removed` and put in `inserted`, as `rebase_over` does, unless it takes
    // back exactly what one of them did: newest first, the steps are moved
    // over it until one is found whose change it reverses (the same place,
    // the two texts swapped). That step is removed and every older one stays
    // as it is; the saved state stays reachable when it lay before that step
    // (then `level` counts one step less), and becomes unreachable otherwise.
    // Returns false, having done what `rebase_over` does, when no step is
    // found before the first that overlaps the change.
    bool rebase_over_reversal(const text_edit& change, std::span<const Char> removed, std::span<const Char> inserted)
    {
        const change_texts texts{removed, inserted};
        return rebase(change, &texts);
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
    // The characters that a change removed and put in.
    struct change_texts {
        std::span<const Char> removed;
        std::span<const Char> inserted;
    };

    // What one step did as one change of the text, with its texts.
    struct step_change {
        text_edit edit;
        change_texts texts;
    };

    // `rebase_over`, and with `reversal` `rebase_over_reversal`.
    bool rebase(const text_edit& change, const change_texts* reversal)
    {
        const bool had_undo = !undo_list_.empty();
        const bool had_redo = !redo_list_.empty();
        redo_list_.clear();
        // The change in positions of the text that the step being looked at left.
        text_edit foreign = change;
        // Steps newer than the one being looked at.
        std::size_t newer = 0;
        bool reversed = false;
        for (auto kept = undo_list_.end(); kept != undo_list_.begin(); ++newer) {
            const auto step = std::prev(kept);
            if (reversal && reverses(**step, foreign, *reversal)) {
                undo_list_.erase(step);
                reversed = true;
                break;
            }
            if (!rebase_step(**step, foreign)) {
                undo_list_.erase(undo_list_.begin(), kept);
                break;
            }
            kept = step;
        }
        if (reversed)
            step_taken_back(newer);
        if (had_undo && undo_list_.empty())
            can_undo_changed();
        if (had_redo)
            can_redo_changed();
        return reversed;
    }

    // A step with `newer` steps after it is gone and its change taken back:
    // the saved state is one step nearer when it lay before that step.
    void step_taken_back(std::size_t newer)
    {
        if (level_ == unreachable_level)
            return;
        const bool was_saved = level_ == 0;
        if (level_ > 0 && static_cast<std::size_t>(level_) > newer)
            --level_;
        else
            level_ = unreachable_level;
        if (was_saved != (level_ == 0))
            saved_state_changed();
    }

    // `foreign` (positions of the text after `step`) removes exactly the text
    // that the step put in and puts back exactly the text it removed.
    static bool reverses(const modification<Char>& step, const text_edit& foreign, const change_texts& texts)
    {
        const std::optional<step_change> own = change_of(step);
        return own && foreign == own->edit.inverse() && std::ranges::equal(texts.removed, own->texts.inserted)
            && std::ranges::equal(texts.inserted, own->texts.removed);
    }

    // A group that replaced a text: an erase and an insertion at its start
    // (a replaced selection, a text action's answer).
    static bool is_replacement(const modification_group<Char>& group)
    {
        const auto& members = group.modifications;
        if (members.size() != 2)
            return false;
        const auto* erased = dynamic_cast<const erase_modification<Char>*>(members[0].get());
        const auto* inserted = dynamic_cast<const insert_modification<Char>*>(members[1].get());
        return erased && inserted && inserted->range.start == erased->range.start;
    }

    // What a step did as one change: one recorded edit, or a group of one
    // edit or of an erase and an insertion at its start (a replaced
    // selection). None for any other step.
    static std::optional<step_change> change_of(const modification<Char>& step)
    {
        if (const auto* group = dynamic_cast<const modification_group<Char>*>(&step)) {
            const auto& members = group->modifications;
            if (members.size() == 1)
                return change_of(*members.front());
            if (!is_replacement(*group))
                return std::nullopt;
            const auto& erased = dynamic_cast<const erase_modification<Char>&>(*members[0]);
            const auto& inserted = dynamic_cast<const insert_modification<Char>&>(*members[1]);
            return step_change{{erased.range.start, erased.range.end, inserted.range.end},
                               {erased.chars, inserted.chars}};
        }
        if (const auto* inserted = dynamic_cast<const insert_modification<Char>*>(&step))
            return step_change{text_edit::insertion(inserted->range), {{}, inserted->chars}};
        if (const auto* erased = dynamic_cast<const erase_modification<Char>*>(&step))
            return step_change{text_edit::erasure(erased->range), {erased->chars, {}}};
        if (const auto* replaced = dynamic_cast<const replace_modification<Char>*>(&step))
            return step_change{text_edit::replacement(replaced->range), {replaced->old_chars, replaced->chars}};
        return std::nullopt;
    }

    // Moves `step` over `foreign` (positions of the text after the step) and
    // `foreign` back over the step, to positions of the text before it. False
    // when the two overlap, or the step is of a kind that cannot be moved;
    // then the step is left in an unspecified state.
    static bool rebase_step(modification<Char>& step, text_edit& foreign)
    {
        if (auto* group = dynamic_cast<modification_group<Char>*>(&step)) {
            if (is_replacement(*group)) {
                // Moved as the one change it made: member by member, an
                // insertion at the start of its new text would reach the
                // erase as an insertion at its point, which tells nothing of
                // the side on which the new text stood.
                auto& erased = dynamic_cast<erase_modification<Char>&>(*group->modifications[0]);
                auto& inserted = dynamic_cast<insert_modification<Char>&>(*group->modifications[1]);
                text_edit own{erased.range.start, erased.range.end, inserted.range.end};
                if (!rebase_edit(own, foreign))
                    return false;
                erased.range = own.removed();
                inserted.range = own.inserted();
                return true;
            }
            for (auto it = group->modifications.rbegin(); it != group->modifications.rend(); ++it) {
                if (!rebase_step(**it, foreign))
                    return false;
            }
            return true;
        }
        auto* edited = dynamic_cast<range_modification<Char>*>(&step);
        if (!edited)
            return false;
        const bool insertion = dynamic_cast<insert_modification<Char>*>(&step) != nullptr;
        text_edit own;
        if (insertion)
            own = text_edit::insertion(edited->range);
        else if (dynamic_cast<erase_modification<Char>*>(&step))
            own = text_edit::erasure(edited->range);
        else if (dynamic_cast<replace_modification<Char>*>(&step))
            own = text_edit::replacement(edited->range);
        else
            return false;
        if (!rebase_edit(own, foreign))
            return false;
        edited->range = insertion ? own.inserted() : own.removed();
        return true;
    }

    // Moves `own`, what one step did, over `foreign` (positions of the text
    // after the step) and `foreign` back over `own`. False when they overlap.
    //
    // A foreign change that only inserts, at the very point where an erase
    // step will put its text back, is taken to come after that text: the
    // erased text stood there before the foreign text came, and Undo puts it
    // back before it, as Reject of an erase under review does (its mark keeps
    // its place before text typed there later). A foreign change that also
    // removes text stands for that text, so it keeps the side of what it
    // replaced: before the point when it ends there, after it when it starts
    // there.
    static bool rebase_edit(text_edit& own, text_edit& foreign)
    {
        if (foreign.start >= own.inserted_end) {
            // Wholly after the step (also when both stand at one point: the
            // step's text comes first). The step stays; the change moves back
            // past what the step did.
            const text_edit back = own.inverse();
            foreign = {map_position(foreign.start, back, insert_gravity::move),
                       map_position(foreign.removed_end, back, insert_gravity::move),
                       map_position(foreign.inserted_end, back, insert_gravity::move)};
            return true;
        }
        if (foreign.removed_end <= own.start) {
            // Wholly before the step: the change stays, the step moves past it.
            own = {map_position(own.start, foreign, insert_gravity::move),
                   map_position(own.removed_end, foreign, insert_gravity::move),
                   map_position(own.inserted_end, foreign, insert_gravity::move)};
            return true;
        }
        return false;
    }

    step_list undo_list_;
    step_list redo_list_;
    int level_ = 0;
    int tracking_depth_ = 0;
    break_kind_keeper* keeper_ = nullptr;
};

using undo_history = basic_undo_history<wchar_t>;

} // namespace tmvc
