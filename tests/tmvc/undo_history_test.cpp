/*
 * Checks the bookkeeping of undo steps without a text model: steps are pushed, moved between the
 * undo and redo lists, and rebased over changes that came from elsewhere. The history keeps a
 * level, the signed distance from the saved state, with INT_MAX when that state can't be reached.
 * A recording subclass logs the signals, so that a test can compare which ones fired since the
 * last look, and in what order. The later tests build insertions, erasures and groups, pass a
 * foreign change to the history and read the ranges of the steps left.
 */
#include "tmvc/undo_history.h"

#include "tmvc/erase_modification.h"
#include "tmvc/insert_modification.h"
#include "tmvc/modification_group.h"
#include "tmvc/replace_modification.h"
#include "tmvc/text_edit.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tmvc {
namespace {

// Logs a name for each of the three signals. The slots capture this, so an instance has to stay
// where it was built.
struct recorded_history : undo_history {
    recorded_history()
    {
        connections.emplace_back(can_undo_changed.connect([this] { events.push_back("can_undo"); }));
        connections.emplace_back(can_redo_changed.connect([this] { events.push_back("can_redo"); }));
        connections.emplace_back(saved_state_changed.connect([this] { events.push_back("saved"); }));
    }

    // Pushes a bare step that records no edit, which is enough to test lists and levels. The
    // history owns the step; the pointer returned serves to recognise it later.
    modification<wchar_t>* push()
    {
        auto step = std::make_unique<modification<wchar_t>>();
        modification<wchar_t>* raw = step.get();
        push_modification(std::move(step));
        return raw;
    }

    // Hands over the log and leaves it empty, so the next call returns just what was signalled in
    // between.
    std::vector<std::string> take_events() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    // Declared after events and so destroyed first: the slots are disconnected before the vector
    // they write to goes away.
    std::vector<boost::signals2::scoped_connection> connections;
};

using events = std::vector<std::string>;

TEST(undo_history, push_undo_redo_from_the_saved_state_signal_each_change)
{
    recorded_history h;
    EXPECT_EQ(h.level(), 0);
    EXPECT_FALSE(h.can_undo());

    h.push();
    EXPECT_EQ(h.take_events(), (events{"can_undo", "saved"}));
    EXPECT_EQ(h.level(), 1);

    h.step_undone();
    EXPECT_EQ(h.take_events(), (events{"can_undo", "can_redo", "saved"}));
    EXPECT_EQ(h.level(), 0);

    h.step_redone();
    EXPECT_EQ(h.take_events(), (events{"can_undo", "can_redo", "saved"}));
    EXPECT_EQ(h.level(), 1);

    // The undo list already holds a step and the level goes from 1 to 2, so neither can_undo nor
    // the saved state changes.
    h.push();
    EXPECT_EQ(h.take_events(), events{}) << "nothing became empty or non-empty";
    h.step_undone();
    EXPECT_EQ(h.take_events(), events{"can_redo"});
    h.push();
    EXPECT_EQ(h.take_events(), events{"can_redo"}) << "the redo list was emptied";
    EXPECT_FALSE(h.can_redo());
}

TEST(undo_history, undo_and_redo_of_empty_lists_do_nothing)
{
    recorded_history h;
    h.step_undone();
    h.step_redone();
    EXPECT_TRUE(h.take_events().empty());
    EXPECT_EQ(h.level(), 0);
}

TEST(undo_history, keeps_at_most_the_newest_thousand_steps)
{
    recorded_history h;
    h.push(); // the oldest, dropped below
    const modification<wchar_t>* second = h.push();
    // Pushes 999 more, which makes 1001 with the two above. That is one over the limit, so the
    // first step falls out and the second becomes the front.
    for (int i = 2; i < 1001; ++i)
        h.push();
    EXPECT_EQ(h.undo_list().size(), 1000u);
    EXPECT_EQ(h.undo_list().front().get(), second);
    // The level still counts the dropped step, so the 1000 undos below bring it to 1 and not to 0.
    EXPECT_EQ(h.level(), 1001);

    for (int i = 0; i < 1000; ++i)
        h.step_undone();
    EXPECT_FALSE(h.can_undo());
    EXPECT_EQ(h.level(), 1) << "the saved state went with the dropped step";
    EXPECT_EQ(h.redo_list().size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        h.step_redone();
    EXPECT_EQ(h.undo_list().size(), 1000u);
    EXPECT_EQ(h.level(), 1001);
}

// One letter per operation: p push, u undo, r redo, s mark saved, m mark
// modified, d discard steps.
struct level_case {
    const char* ops;
    // Steps done since the save, negative when undone past it, INT_MAX when no undo or redo leads
    // back.
    int expected_level;
};

TEST(undo_history, level_tracks_the_distance_from_the_saved_state)
{
    // In "psup" the save sets the level to 0 and the undo takes it to -1; the push then drops the
    // redo step that led back, so the level becomes INT_MAX. Undo and redo leave it there, until a
    // new save sets it to 0.
    const std::vector<level_case> cases = {
        {"pp", 2},           {"ppuu", 0},         {"ppsu", -1}, // undo past the save point: modified
        {"ppsur", 0}, // redo back to it: saved
        {"ppsuu", -2},       {"psup", INT_MAX}, // new step after undoing past the save point: unreachable
        {"psupuu", INT_MAX}, {"psupur", INT_MAX}, {"psupus", 0}, // saving again makes it reachable
        {"pd", INT_MAX}, // dropped steps: the saved state is gone
        {"psd", 0}, // dropped steps at the save point: still saved
        {"m", INT_MAX},      {"msp", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ops);
        recorded_history h;
        for (const char* op = c.ops; *op; ++op) {
            switch (*op) {
            case 'p':
                h.push();
                break;
            case 'u':
                h.step_undone();
                break;
            case 'r':
                h.step_redone();
                break;
            case 's':
                h.mark_saved();
                break;
            case 'm':
                h.mark_modified();
                break;
            case 'd':
                h.discard_steps();
                break;
            }
        }
        EXPECT_EQ(h.level(), c.expected_level);
    }
}

TEST(undo_history, discard_steps_empties_both_lists_and_says_so)
{
    recorded_history h;
    h.push();
    h.push();
    h.step_undone();
    h.take_events();
    // One step is in each list, so both signals are due. No "saved" comes with them: the level was
    // 1, so the document counted as modified before.
    h.discard_steps();
    EXPECT_EQ(h.take_events(), (events{"can_undo", "can_redo"}));
    EXPECT_FALSE(h.can_undo());
    EXPECT_FALSE(h.can_redo());
    EXPECT_EQ(h.level(), INT_MAX);

    h.discard_steps();
    EXPECT_TRUE(h.take_events().empty());
}

TEST(undo_history, mark_modified_signals_only_when_leaving_the_saved_state)
{
    recorded_history h;
    // A new history counts as saved, so the first call leaves that state and the second finds it
    // already left.
    h.mark_modified();
    EXPECT_EQ(h.take_events(), events{"saved"});
    h.mark_modified();
    EXPECT_TRUE(h.take_events().empty());
    h.mark_saved();
    EXPECT_TRUE(h.take_events().empty()) << "marking saved is silent";
}

TEST(undo_history, tracked_edits_nest)
{
    undo_history h;
    EXPECT_FALSE(h.tracking());
    {
        // Tracking lasts as long as a guard lives. The inner guard ends first and must not switch
        // off what the outer one started, which the check between the two closing braces shows.
        undo_history::tracked_edit outer(h);
        {
            undo_history::tracked_edit inner(h);
            EXPECT_TRUE(h.tracking());
        }
        EXPECT_TRUE(h.tracking());
    }
    EXPECT_FALSE(h.tracking());
}

// A change that the history did not record moves each undo step that lies
// wholly before or after it; a step it overlaps is dropped.
TEST(undo_history, steps_are_rebased_over_an_unrecorded_change)
{
    enum kind { inserted, erased, replaced };
    struct row {
        const char* label;
        kind step;
        // Where inserted or replaced text stands now, or where erased text stood before. An
        // erasure takes no room in the present text, so a change meets it at a single point, the
        // start.
        range step_range;
        text_edit change;
        bool kept;
        // Compared only when kept is true.
        range moved_to;
    };
    // An insertion now standing at (0, 2)-(0, 4); an erasure of (0, 2)-(0, 4),
    // which left nothing at (0, 2); characters replaced at (0, 2)-(0, 3).
    const range r24{{0, 2}, {0, 4}};
    const range r23{{0, 2}, {0, 3}};
    // A kept step moves with its start and keeps its length. For the line break (0, 1)-(1, 0) the
    // start (0, 2) is one column past the break and lands at (1, 1), so the two characters end at
    // (1, 3). An insertion right at the start of inserted text pushes it on, but leaves an erasure
    // at that point where it is. A replacement of (0, 1)-(0, 2) by text up to (0, 4) carries the
    // erasure to (0, 4)-(0, 6).
    const std::vector<row> rows = {
        {"insertion before it", inserted, r24, text_edit::insertion({{0, 0}, {0, 3}}), true, {{0, 5}, {0, 7}}},
        {"insertion at its start", inserted, r24, text_edit::insertion({{0, 2}, {0, 3}}), true, {{0, 3}, {0, 5}}},
        {"insertion at its end", inserted, r24, text_edit::insertion({{0, 4}, {0, 9}}), true, r24},
        {"insertion inside it", inserted, r24, text_edit::insertion({{0, 3}, {0, 4}}), false, {}},
        {"line break before it", inserted, r24, text_edit::insertion({{0, 1}, {1, 0}}), true, {{1, 1}, {1, 3}}},
        {"lines on an earlier line",
         inserted,
         {{2, 2}, {2, 4}},
         text_edit::insertion({{0, 1}, {3, 2}}),
         true,
         {{5, 2}, {5, 4}}},
        {"erasure before it", inserted, r24, text_edit::erasure({{0, 0}, {0, 2}}), true, {{0, 0}, {0, 2}}},
        {"erasure of lines above it",
         inserted,
         {{2, 2}, {2, 4}},
         text_edit::erasure({{0, 1}, {1, 3}}),
         true,
         {{1, 2}, {1, 4}}},
        {"erasure into it", inserted, r24, text_edit::erasure({{0, 1}, {0, 3}}), false, {}},
        {"erasure after it", inserted, r24, text_edit::erasure({{0, 4}, {0, 6}}), true, r24},
        {"insertion where text was erased", erased, r24, text_edit::insertion({{0, 2}, {0, 3}}), true, r24},
        {"erasure up to where text was erased",
         erased,
         r24,
         text_edit::erasure({{0, 0}, {0, 2}}),
         true,
         {{0, 0}, {0, 2}}},
        {"erasure across where text was erased", erased, r24, text_edit::erasure({{0, 1}, {0, 3}}), false, {}},
        {"replacement ending where text was erased", erased, r24, {{0, 1}, {0, 2}, {0, 4}}, true, {{0, 4}, {0, 6}}},
        {"replacement starting where text was erased", erased, r24, {{0, 2}, {0, 3}, {0, 5}}, true, r24},
        {"insertion before replaced characters",
         replaced,
         r23,
         text_edit::insertion({{0, 2}, {0, 4}}),
         true,
         {{0, 4}, {0, 5}}},
        {"insertion after replaced characters", replaced, r23, text_edit::insertion({{0, 3}, {0, 4}}), true, r23},
        {"replacement over replaced characters", replaced, r23, text_edit::replacement(r23), false, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        recorded_history h;
        // The step ranges lie within one line, so the difference of the columns is the number of
        // characters.
        const basic_chars<wchar_t> chars(r.step_range.end.column - r.step_range.start.column, L'x');
        std::unique_ptr<range_modification<wchar_t>> step;
        if (r.step == inserted)
            step = std::make_unique<insert_modification<wchar_t>>(r.step_range, chars);
        else if (r.step == erased)
            step = std::make_unique<erase_modification<wchar_t>>(r.step_range, chars);
        else
            step = std::make_unique<replace_modification<wchar_t>>(r.step_range, chars, chars);
        // The history takes over the step on the next line; rebasing changes the range in place,
        // so a kept step can be read through this pointer.
        const range_modification<wchar_t>* raw = step.get();
        h.push_modification(std::move(step));
        h.take_events();

        h.rebase_over(r.change);
        // Leaves the test on a mismatch, so raw is not read after its step was dropped.
        ASSERT_EQ(h.can_undo(), r.kept);
        if (r.kept) {
            EXPECT_EQ(raw->range, r.moved_to);
            EXPECT_TRUE(h.take_events().empty());
        } else {
            // The only step is gone, so can_undo changes. The level was 1 before, so the document
            // was modified already and no "saved" follows.
            EXPECT_EQ(h.take_events(), events{"can_undo"});
        }
    }
}

// Undo goes back in order: the overlapped step takes every older one with it,
// a group goes as a whole, and the redo steps are dropped.
TEST(undo_history, an_overlapped_step_ends_undo_there)
{
    recorded_history h;
    const auto insertion = [](position at, std::size_t n) {
        return std::make_unique<insert_modification<wchar_t>>(range{at, {at.line, at.column + n}},
                                                              basic_chars<wchar_t>(n, L'x'));
    };
    h.push_modification(insertion({0, 0}, 2)); // oldest
    auto group = std::make_unique<modification_group<wchar_t>>();
    group->modifications.push_back(insertion({1, 0}, 1));
    // Stands at (0, 5)-(0, 8), so the change at (0, 6) below falls inside it.
    group->modifications.push_back(insertion({0, 5}, 3));
    h.push_modification(std::move(group));
    h.push_modification(insertion({2, 0}, 4));
    h.push_modification(insertion({3, 0}, 1));
    h.step_undone(); // the newest goes to the redo list
    h.take_events();

    // Inside the group's second member: the group and the step before it go.
    h.rebase_over(text_edit::insertion({{0, 6}, {0, 7}}));
    EXPECT_EQ(h.take_events(), events{"can_redo"});
    ASSERT_EQ(h.undo_list().size(), 1u);
    EXPECT_FALSE(h.can_redo());
    const auto* kept = dynamic_cast<const insert_modification<wchar_t>*>(h.undo_list().back().get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->range, (range{{2, 0}, {2, 4}}));
}

basic_chars<wchar_t> chars(const std::wstring& text)
{
    return {text.begin(), text.end()};
}

// Gives the step as it is recorded once the text is in: the range covers the new text. The text
// must hold no line break, as the end is put on the same line, text.size() columns on.
std::unique_ptr<insert_modification<wchar_t>> inserted_at(position at, const std::wstring& text)
{
    return std::make_unique<insert_modification<wchar_t>>(range{at, {at.line, at.column + text.size()}}, chars(text));
}

// A replaced selection as one step: `old_text` erased at `at`, `new_text` put there.
std::unique_ptr<modification_group<wchar_t>> replaced_at(position at, const std::wstring& old_text,
                                                         const std::wstring& new_text)
{
    // The erasure goes in first and the insertion second; the tests below read members[0] and
    // members[1] by that order.
    auto group = std::make_unique<modification_group<wchar_t>>();
    group->modifications.push_back(std::make_unique<erase_modification<wchar_t>>(
        range{at, {at.line, at.column + old_text.size()}}, chars(old_text)));
    // With an empty new text the erasure is the group's one member.
    if (!new_text.empty())
        group->modifications.push_back(inserted_at(at, new_text));
    return group;
}

// The range of a recorded insertion, or of the first member of a group.
range range_of(const modification<wchar_t>& step)
{
    // Goes down into the first member, so a group must not be empty. For a group from replaced_at
    // that is the erasure, and the result is the range of the old text: "two" replaced by "TWO!!"
    // at (1, 0) gives (1, 0)-(1, 3).
    if (const auto* group = dynamic_cast<const modification_group<wchar_t>*>(&step))
        return range_of(*group->modifications.front());
    // The reference cast throws std::bad_cast for a step without a range, such as the bare ones
    // from push().
    return dynamic_cast<const range_modification<wchar_t>&>(step).range;
}

// A group that replaced a text (a text action's answer, "xy" replaced by
// "NNN" at (0, 2)) moves as the one change it made: a foreign insertion at
// the start of its new text comes before the text that Undo puts back, one at
// its end after it.
TEST(undo_history, a_replaced_text_is_rebased_as_one_change)
{
    struct row {
        const char* label;
        text_edit change;
        bool kept;
        range erased_at; // when kept
        range inserted_at;
    };
    const range erased{{0, 2}, {0, 4}};
    const range inserted{{0, 2}, {0, 5}};
    // The group takes up (0, 2)-(0, 5) in the present text, and both members move with that start.
    // One column inserted at (0, 2) shifts the erasure to (0, 3)-(0, 5), though an erasure that is
    // a step of its own stays put under such an insertion. In "replacement ending at its start"
    // two columns become one, so (0, 2) goes to (0, 1).
    const std::vector<row> rows = {
        {"insertion at the start of its new text",
         text_edit::insertion({{0, 2}, {0, 3}}),
         true,
         {{0, 3}, {0, 5}},
         {{0, 3}, {0, 6}}},
        {"insertion at the end of its new text", text_edit::insertion({{0, 5}, {0, 6}}), true, erased, inserted},
        {"insertion inside its new text", text_edit::insertion({{0, 3}, {0, 4}}), false, {}, {}},
        {"replacement ending at its start", {{0, 0}, {0, 2}, {0, 1}}, true, {{0, 1}, {0, 3}}, {{0, 1}, {0, 4}}},
        {"replacement by lines ending at its start",
         {{0, 1}, {0, 2}, {1, 1}},
         true,
         {{1, 1}, {1, 3}},
         {{1, 1}, {1, 4}}},
        {"erasure starting at its end", text_edit::erasure({{0, 5}, {0, 7}}), true, erased, inserted},
        {"erasure across its start", text_edit::erasure({{0, 1}, {0, 3}}), false, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        recorded_history h;
        h.push_modification(replaced_at({0, 2}, L"xy", L"NNN"));
        h.rebase_over(r.change);
        ASSERT_EQ(h.can_undo(), r.kept);
        // A dropped group leaves the undo list empty, and back() below needs a step.
        if (!r.kept)
            continue;
        const auto& members = dynamic_cast<const modification_group<wchar_t>&>(*h.undo_list().back()).modifications;
        EXPECT_EQ(dynamic_cast<const erase_modification<wchar_t>&>(*members[0]).range, r.erased_at);
        EXPECT_EQ(dynamic_cast<const insert_modification<wchar_t>&>(*members[1]).range, r.inserted_at);
    }
}

// A change that takes back exactly what one step did removes that step alone:
// the older steps stay as they were, the newer ones move over the change. Any
// other change is rebased over as ever.
TEST(undo_history, a_change_that_reverses_one_step_removes_only_that_step)
{
    // The newer step is given as a function because rows are copied out of the initializer list,
    // which a unique_ptr member would forbid. nullptr means that no third step is pushed.
    struct row {
        const char* label;
        // Pushed after "line" typed at (0, 0) and "two" replaced by "TWO!!" at (1, 0).
        std::function<std::unique_ptr<modification<wchar_t>>()> newer;
        text_edit change;
        std::wstring removed;
        std::wstring inserted;
        bool reversed;
        // The result of range_of for each step left to undo, oldest first.
        std::vector<range> steps_after;
    };
    // Takes away the five columns of "TWO!!" and ends the new text at (1, 3), so what follows on
    // the line moves two columns to the left.
    const text_edit back_to_two{{1, 0}, {1, 5}, {1, 3}};
    // A reversal has to match a step in its place and in both texts. "tWo" at the right place is
    // an ordinary overlap, which drops the replacement and the older "line" step with it. Typing
    // after the reversed step does not hide it: an x at (1, 6), one column past the removed text,
    // moves to (1, 4). In the last row the x typed at (1, 2) lies inside the removed text, so the
    // newest step is overlapped and nothing is left.
    const std::vector<row> rows = {
        {"the newest step", nullptr, back_to_two, L"TWO!!", L"two", true, {{{0, 0}, {0, 4}}}},
        {"under typing after it, which moves",
         [] {
             return inserted_at({1, 6}, L"x");
         },
         back_to_two,
         L"TWO!!",
         L"two",
         true,
         {{{0, 0}, {0, 4}}, {{1, 4}, {1, 5}}}},
        {"under typing at its end, which moves",
         [] {
             return inserted_at({1, 5}, L"x");
         },
         back_to_two,
         L"TWO!!",
         L"two",
         true,
         {{{0, 0}, {0, 4}}, {{1, 3}, {1, 4}}}},
        {"under typing before it, which stays",
         [] {
             return inserted_at({0, 4}, L"!");
         },
         back_to_two,
         L"TWO!!",
         L"two",
         true,
         {{{0, 0}, {0, 4}}, {{0, 4}, {0, 5}}}},
        {"an empty answer put back",
         [] {
             return replaced_at({1, 6}, L"four", L"");
         },
         {{1, 6}, {1, 6}, {1, 10}},
         L"",
         L"four",
         true,
         {{{0, 0}, {0, 4}}, {{1, 0}, {1, 3}}}},
        {"the same place with another text", nullptr, back_to_two, L"TWO!!", L"tWo", false, {}},
        {"a change that no step made, after every step",
         nullptr,
         text_edit::erasure({{1, 5}, {1, 7}}),
         L"ab",
         L"",
         false,
         {{{0, 0}, {0, 4}}, {{1, 0}, {1, 3}}}},
        {"a newer step inside the reversed text ends undo there",
         [] {
             return inserted_at({1, 2}, L"x");
         },
         {{1, 0}, {1, 6}, {1, 3}},
         L"TWxO!!",
         L"two",
         false,
         {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        recorded_history h;
        h.push_modification(inserted_at({0, 0}, L"line"));
        h.push_modification(replaced_at({1, 0}, L"two", L"TWO!!"));
        // An empty std::function tests false; calling it would throw.
        if (r.newer)
            h.push_modification(r.newer());
        h.take_events();

        const basic_chars<wchar_t> removed = chars(r.removed);
        const basic_chars<wchar_t> inserted = chars(r.inserted);
        EXPECT_EQ(h.rebase_over_reversal(r.change, removed, inserted), r.reversed);
        std::vector<range> steps;
        for (const auto& step : h.undo_list())
            steps.push_back(range_of(*step));
        EXPECT_EQ(steps, r.steps_after);
    }
}

// Taking a step back brings the saved state one step nearer when it lay
// before that step; a saved state that held the step is gone.
TEST(undo_history, a_reversed_step_keeps_an_older_saved_state)
{
    struct row {
        const char* label;
        // Steps pushed before the save; three are pushed in all, the second
        // being the one taken back.
        int saved_after;
        int expected_level;
        events expected_events;
    };
    // When the save came before the step taken back, the level drops by one: saved after one step,
    // two were pushed since, and 2 becomes 1. When the saved text held the step, the level becomes
    // INT_MAX. Only the last row signals, as its level was 0 and the others were modified already.
    const std::vector<row> rows = {
        {"saved before every step", 0, 2, {}},
        {"saved right before the step", 1, 1, {}},
        {"saved with the step", 2, INT_MAX, {}},
        {"saved with every step", 3, INT_MAX, {"saved"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        recorded_history h;
        std::vector<std::unique_ptr<modification<wchar_t>>> steps;
        steps.push_back(inserted_at({0, 0}, L"line"));
        steps.push_back(replaced_at({1, 0}, L"two", L"TWO"));
        steps.push_back(inserted_at({2, 0}, L"x"));
        // Runs one index past the last step, so that a save after all three is reached. The save
        // comes before the push at the same index, which makes saved_after the number of steps
        // pushed first.
        for (std::size_t i = 0; i <= steps.size(); ++i) {
            if (static_cast<int>(i) == r.saved_after)
                h.mark_saved();
            if (i < steps.size())
                h.push_modification(std::move(steps[i]));
        }
        h.take_events();

        // Old and new text are both three columns long, so no other step has to move.
        ASSERT_TRUE(h.rebase_over_reversal({{1, 0}, {1, 3}, {1, 3}}, chars(L"TWO"), chars(L"two")));
        EXPECT_EQ(h.level(), r.expected_level);
        EXPECT_EQ(h.take_events(), r.expected_events);
    }

    // Back to the saved text: the document is saved again.
    recorded_history h;
    h.push_modification(inserted_at({0, 0}, L"line"));
    h.mark_saved();
    h.push_modification(replaced_at({1, 0}, L"two", L"TWO"));
    h.take_events();
    // The step taken back is the only one since the save, so the level goes from 1 to 0. Reaching
    // the saved state this way is signalled, unlike a call of mark_saved.
    ASSERT_TRUE(h.rebase_over_reversal({{1, 0}, {1, 3}, {1, 3}}, chars(L"TWO"), chars(L"two")));
    EXPECT_EQ(h.level(), 0);
    EXPECT_EQ(h.take_events(), events{"saved"});
}

} // namespace
} // namespace tmvc
