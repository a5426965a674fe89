// Recorded edits, undo and redo of the edit controller, and how the history
// stays consistent when the text is changed behind its back.

#include "tmvc/single_edit_controller.h"

#include "text_model_test_util.h"
#include "tmvc/edit_transaction.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tmvc {
namespace {

using test::editor;
using lines = std::vector<std::wstring>;

struct replay_case {
    const char* name;
    lines initial;
    position anchor;
    position caret;
    std::function<void(editor&)> edit;
    lines edited;
    std::size_t steps;
    position caret_after_undo; // after undoing every step
    position caret_after_redo; // after redoing every step
};

TEST(single_edit_controller, recorded_edits_undo_and_redo_step_by_step)
{
    const std::vector<replay_case> cases = {
        {"erase across lines",
         {L"abc", L"def"},
         {0, 0},
         {0, 0},
         [](editor& e) {
             e.controller.erase({{0, 1}, {1, 2}});
         },
         {L"af"},
         1,
         {1, 2},
         {0, 1}},
        {"insert several lines",
         {L"ab"},
         {0, 1},
         {0, 1},
         [](editor& e) {
             e.controller.insert_at({0, 1}, L"x\ny");
         },
         {L"ax", L"yb"},
         1,
         {0, 1},
         {1, 1}},
        {"replace a selection takes two steps",
         {L"hello world"},
         {0, 0},
         {0, 5},
         [](editor& e) { e.controller.replace_selection(L"bye"); },
         {L"bye world"},
         2,
         {0, 5},
         {0, 3}},
        {"replace with nothing is one step",
         {L"hello"},
         {0, 1},
         {0, 3},
         [](editor& e) { e.controller.replace_selection(L""); },
         {L"hlo"},
         1,
         {0, 3},
         {0, 1}},
        {"delete forward removes a line break",
         {L"ab", L"cd"},
         {0, 2},
         {0, 2},
         [](editor& e) { e.controller.delete_forward(); },
         {L"abcd"},
         1,
         {1, 0},
         {0, 2}},
        {"delete forward of a selection",
         {L"abcd"},
         {0, 3},
         {0, 1},
         [](editor& e) { e.controller.delete_forward(); },
         {L"ad"},
         1,
         {0, 3},
         {0, 1}},
        {"a transaction is one step, undone last to first",
         {L"one two"},
         {0, 0},
         {0, 0},
         [](editor& e) {
             edit_transaction t(e.m, e.history);
             t.erase({{0, 0}, {0, 3}});
             t.insert({0, 0}, L"1\n");
             t.insert({1, 4}, L"!");
         },
         {L"1", L" two!"},
         1,
         {0, 3},
         {1, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor e(c.initial);
        e.select(c.anchor, c.caret);
        c.edit(e);
        EXPECT_EQ(e.lines(), c.edited);
        EXPECT_EQ(e.history.undo_list().size(), c.steps);
        EXPECT_EQ(e.history.level(), static_cast<int>(c.steps));

        for (std::size_t i = 0; i < c.steps; ++i)
            e.controller.undo();
        EXPECT_EQ(e.lines(), c.initial);
        EXPECT_EQ(e.selection.caret(), c.caret_after_undo);
        EXPECT_EQ(e.history.level(), 0);
        EXPECT_EQ(e.history.redo_list().size(), c.steps) << "replaying records nothing";

        for (std::size_t i = 0; i < c.steps; ++i)
            e.controller.redo();
        EXPECT_EQ(e.lines(), c.edited);
        EXPECT_EQ(e.selection.caret(), c.caret_after_redo);
        EXPECT_EQ(e.history.undo_list().size(), c.steps);
        EXPECT_TRUE(e.history.redo_list().empty());
        EXPECT_TRUE(e.controller.recording);
    }
}

TEST(single_edit_controller, edits_that_change_nothing_record_nothing)
{
    editor e({L"ab"});
    e.place({0, 2});
    e.controller.erase({{0, 1}, {0, 1}});
    e.controller.insert_at({0, 0}, L"");
    e.controller.insert_at({0, 0}, L"\r");
    e.controller.delete_forward(); // at the end of the text
    e.controller.replace_selection(L"");
    {
        edit_transaction t(e.m, e.history);
    }
    e.controller.undo();
    e.controller.redo();
    EXPECT_TRUE(e.history.undo_list().empty());
    EXPECT_EQ(e.history.level(), 0);
    EXPECT_EQ(e.lines(), lines{L"ab"});
}

TEST(single_edit_controller, undo_and_redo_put_the_caret_where_the_step_ends)
{
    editor e({L"abcdef"});
    e.select({0, 1}, {0, 4});
    e.controller.erase({{0, 1}, {0, 4}});
    e.place({0, 0});
    e.controller.undo();
    EXPECT_EQ(e.selection.caret(), (position{0, 4})) << "after the restored text";
    EXPECT_TRUE(e.controller.selection_range().empty());
    e.controller.redo();
    EXPECT_EQ(e.selection.caret(), (position{0, 1}));

    e.controller.insert_at({0, 2}, L"xyz");
    e.place({0, 0});
    e.controller.undo();
    EXPECT_EQ(e.selection.caret(), (position{0, 2})) << "where the insertion began";
}

TEST(single_edit_controller, undoing_an_insert_never_selects_the_text_it_takes_away)
{
    // Whatever follows the selection (the editor's cursor, the enabled state
    // of Cut and Copy) would otherwise see, for one step, a selection the
    // user never made.
    editor e({L"abc", L"def"});
    e.controller.insert_at({0, 2}, L"xy\nz");
    e.place({2, 0});
    std::vector<range> seen;
    const boost::signals2::scoped_connection watch =
        e.selection.changed.connect([&] { seen.push_back(e.controller.selection_range()); });
    e.controller.undo();
    EXPECT_EQ(e.lines(), (lines{L"abc", L"def"}));
    ASSERT_FALSE(seen.empty());
    for (const range& r : seen)
        EXPECT_TRUE(r.empty()) << r.start.line << ":" << r.start.column << "-" << r.end.line << ":" << r.end.column;
    EXPECT_EQ(e.selection.caret(), (position{0, 2}));
}

TEST(single_edit_controller, edits_while_not_recording_move_the_recorded_steps)
{
    editor e({L"abc"});
    e.controller.insert_at({0, 3}, L"d");
    ASSERT_TRUE(e.history.can_undo());
    e.controller.recording = false;
    e.controller.insert_at({0, 0}, L"x");
    e.controller.recording = true;
    EXPECT_EQ(e.history.level(), INT_MAX);
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"xabc"}) << "the step moved past the unrecorded insertion";
}

// The agent's tools and loading a text change the model directly. Steps
// recorded before then hold positions of the old text: they must be dropped,
// not replayed.
TEST(single_edit_controller, a_direct_change_drops_the_steps_it_invalidates)
{
    editor e({L"hello world"});
    // A text action: the replacement is one undo step.
    {
        edit_transaction t(e.m, e.history);
        t.erase({{0, 6}, {0, 11}});
        t.insert({0, 6}, L"there, my good friend");
    }
    ASSERT_EQ(e.lines(), lines{L"hello there, my good friend"});
    ASSERT_EQ(e.history.undo_list().size(), 1u);

    int can_undo_changes = 0;
    int saved_changes = 0;
    e.history.can_undo_changed.connect([&] { ++can_undo_changes; });
    e.history.saved_state_changed.connect([&] { ++saved_changes; });

    // The old text put back directly, by the model's erase and insert.
    e.m.erase({{0, 6}, {0, 27}});
    e.m.insert({0, 6}, L"world");
    EXPECT_EQ(e.lines(), lines{L"hello world"});
    EXPECT_FALSE(e.history.can_undo());
    EXPECT_FALSE(e.history.can_redo());
    EXPECT_EQ(can_undo_changes, 1);
    EXPECT_EQ(saved_changes, 0) << "it was modified already";
    EXPECT_EQ(e.history.level(), INT_MAX) << "the saved state can no longer be reached";

    e.controller.undo();
    e.controller.redo();
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"hello world"});

    // New edits are recorded and undone as usual.
    e.place({0, 5});
    e.controller.type_character(L'!');
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"hello world"});
    e.controller.redo();
    EXPECT_EQ(e.lines(), lines{L"hello! world"});
    EXPECT_EQ(e.history.level(), INT_MAX);
}

// Putting back, unrecorded, the text that one step replaced (the rejection of
// a text action's answer) takes exactly that step out: the older steps still
// undo, and the text saved before it counts as saved again. A replacement
// that reverses no step is rebased over as any direct change.
TEST(single_edit_controller, an_unrecorded_replacement_that_reverses_a_step_removes_only_that_step)
{
    editor e({L"hello world"});
    e.place({0, 5});
    e.controller.type_character(L'!');
    {
        edit_transaction t(e.m, e.history);
        t.erase({{0, 7}, {0, 12}});
        t.insert({0, 7}, L"there");
    }
    e.place({0, 12});
    e.controller.type_character(L'X');
    e.controller.undo();
    e.controller.redo();
    ASSERT_EQ(e.lines(), lines{L"hello! thereX"});
    ASSERT_EQ(e.history.undo_list().size(), 3u);
    int saved_changes = 0;
    e.history.saved_state_changed.connect([&] { ++saved_changes; });

    EXPECT_EQ(e.controller.replace_unrecorded({{0, 7}, {0, 12}}, L"world"), (range{{0, 7}, {0, 12}}));
    EXPECT_EQ(e.lines(), lines{L"hello! worldX"});
    EXPECT_EQ(e.history.undo_list().size(), 2u);
    EXPECT_EQ(e.history.level(), 2);
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"hello! world"});
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"hello world"});
    EXPECT_EQ(e.history.level(), 0);
    EXPECT_EQ(saved_changes, 1);
    e.controller.redo();
    e.controller.redo();
    ASSERT_EQ(e.lines(), lines{L"hello! worldX"});

    // Over the typed '!': that step goes with every older one; the newer stays.
    EXPECT_EQ(e.controller.replace_unrecorded({{0, 3}, {0, 6}}, L"LO?"), (range{{0, 3}, {0, 6}}));
    EXPECT_EQ(e.lines(), lines{L"helLO? worldX"});
    EXPECT_EQ(e.history.undo_list().size(), 1u);
    EXPECT_FALSE(e.history.can_redo());
    EXPECT_EQ(e.history.level(), INT_MAX);
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"helLO? world"});

    // Nothing for nothing.
    EXPECT_EQ(e.controller.replace_unrecorded({{0, 2}, {0, 2}}, L""), (range{{0, 2}, {0, 2}}));
    EXPECT_TRUE(e.history.can_redo());
}

// The text put back holds carriage returns, which the text drops: what it
// added is what the text now holds, and that still takes back the erase.
TEST(single_edit_controller, an_unrecorded_replacement_with_carriage_returns_reverses_an_erase)
{
    editor e({L"ax", L"yb"});
    e.select({0, 1}, {1, 1});
    e.controller.erase_selection();
    ASSERT_EQ(e.lines(), lines{L"ab"});
    ASSERT_EQ(e.history.undo_list().size(), 1u);

    EXPECT_EQ(e.controller.replace_unrecorded({{0, 1}, {0, 1}}, L"x\r\ny"), (range{{0, 1}, {1, 1}}));
    EXPECT_EQ(e.lines(), (lines{L"ax", L"yb"}));
    EXPECT_TRUE(e.history.undo_list().empty());
}

// A direct replacement (the agent's replace_text) is one change for the
// history: a deleted text that Undo puts back, or a replaced one, comes out
// on the side of the new text where it stood, and Redo takes it away again.
TEST(single_edit_controller, undo_beside_a_direct_replacement_keeps_each_text_on_its_side)
{
    struct row {
        const char* label;
        std::function<void(editor&)> change;
        lines changed;
        bool undoable;
        lines undone;
    };
    const auto replace = [](position start, position end, const std::wstring& text) {
        return [=](editor& e) { e.controller.replace_directly({start, end}, text); };
    };
    // " é" deleted after "X" in "ab X é cd": the step's point is (0, 4).
    const auto delete_after_x = [](editor& e) { e.controller.erase({{0, 4}, {0, 6}}); };
    // A text action's answer: "X" in "ab X cd" replaced by "YY" in one step.
    const auto answer_yy = [](editor& e) {
        edit_transaction t(e.m, e.history);
        t.erase({{0, 3}, {0, 4}});
        t.insert({0, 3}, L"YY");
    };
    // "!" typed after "X" in "ab X cd".
    const auto type_after_x = [](editor& e) {
        e.place({0, 4});
        e.controller.type_character(L'!');
    };
    struct group {
        lines initial;
        std::function<void(editor&)> step;
        std::vector<row> rows;
    };
    const std::vector<group> groups = {
        {{L"ab X \u00e9 cd"},
         delete_after_x,
         {
             {"the text before the point replaced",
              replace({0, 3}, {0, 4}, L"Y"),
              {L"ab Y cd"},
              true,
              {L"ab Y \u00e9 cd"}},
             {"the text before the point replaced by lines",
              replace({0, 3}, {0, 4}, L"Y\nZ"),
              {L"ab Y", L"Z cd"},
              true,
              {L"ab Y", L"Z \u00e9 cd"}},
             {"the text after the point replaced",
              replace({0, 4}, {0, 6}, L"_"),
              {L"ab X_d"},
              true,
              {L"ab X \u00e9_d"}},
             {"the text after the point replaced by lines",
              replace({0, 4}, {0, 6}, L"_\n_"),
              {L"ab X_", L"_d"},
              true,
              {L"ab X \u00e9_", L"_d"}},
             {"an insertion at the point", replace({0, 4}, {0, 4}, L"Z"), {L"ab XZ cd"}, true, {L"ab X \u00e9Z cd"}},
             {"an insertion before the point",
              replace({0, 3}, {0, 3}, L"Z"),
              {L"ab ZX cd"},
              true,
              {L"ab ZX \u00e9 cd"}},
             {"an insertion after the point", replace({0, 5}, {0, 5}, L"Z"), {L"ab X Zcd"}, true, {L"ab X \u00e9 Zcd"}},
             {"a deletion up to the point", replace({0, 3}, {0, 4}, L""), {L"ab  cd"}, true, {L"ab  \u00e9 cd"}},
             {"a deletion from the point", replace({0, 4}, {0, 6}, L""), {L"ab Xd"}, true, {L"ab X \u00e9d"}},
             {"a replacement across the point", replace({0, 3}, {0, 5}, L"Q"), {L"ab Qcd"}, false, {L"ab Qcd"}},
         }},
        {{L"ab X cd"},
         answer_yy,
         {
             {"an insertion at the start of the answer",
              replace({0, 3}, {0, 3}, L"Z"),
              {L"ab ZYY cd"},
              true,
              {L"ab ZX cd"}},
             {"an insertion at the end of the answer",
              replace({0, 5}, {0, 5}, L"Z"),
              {L"ab YYZ cd"},
              true,
              {L"ab XZ cd"}},
             {"the text before the answer replaced",
              replace({0, 2}, {0, 3}, L"--"),
              {L"ab--YY cd"},
              true,
              {L"ab--X cd"}},
             {"the text after the answer replaced",
              replace({0, 5}, {0, 6}, L"--"),
              {L"ab YY--cd"},
              true,
              {L"ab X--cd"}},
             {"an insertion inside the answer", replace({0, 4}, {0, 4}, L"Z"), {L"ab YZY cd"}, false, {L"ab YZY cd"}},
         }},
        {{L"ab X cd"},
         type_after_x,
         {
             {"the text before the typing replaced", replace({0, 3}, {0, 4}, L"Y"), {L"ab Y! cd"}, true, {L"ab Y cd"}},
             {"an insertion at the start of the typing",
              replace({0, 4}, {0, 4}, L"Z"),
              {L"ab XZ! cd"},
              true,
              {L"ab XZ cd"}},
             {"an insertion at the end of the typing",
              replace({0, 5}, {0, 5}, L"Z"),
              {L"ab X!Z cd"},
              true,
              {L"ab XZ cd"}},
         }},
    };
    for (const group& g : groups) {
        for (const row& r : g.rows) {
            SCOPED_TRACE(r.label);
            editor e(g.initial);
            g.step(e);
            ASSERT_EQ(e.history.undo_list().size(), 1u);
            r.change(e);
            ASSERT_EQ(e.lines(), r.changed);
            ASSERT_EQ(e.history.can_undo(), r.undoable);
            e.controller.undo();
            EXPECT_EQ(e.lines(), r.undone);
            e.controller.redo();
            EXPECT_EQ(e.lines(), r.changed);
        }
    }
}

TEST(single_edit_controller, a_direct_change_on_a_saved_text_makes_it_modified)
{
    editor e({L"abc"});
    int saved_changes = 0;
    e.history.saved_state_changed.connect([&] { ++saved_changes; });
    e.m.erase({{0, 1}, {0, 3}}); // e.g. the agent's delete_text
    EXPECT_EQ(e.history.level(), INT_MAX);
    EXPECT_EQ(saved_changes, 1);
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"a"});
}

TEST(single_edit_controller, an_undone_step_is_dropped_when_the_text_moved_under_it)
{
    // Insert at the end, undo it, then shorten the text directly: redoing the
    // insert would address a column past the end.
    editor e({L"abcdef"});
    e.controller.insert_at({0, 6}, L"XYZ");
    e.controller.undo();
    ASSERT_TRUE(e.history.can_redo());
    e.m.erase({{0, 0}, {0, 6}});
    EXPECT_FALSE(e.history.can_redo());
    e.controller.redo();
    EXPECT_EQ(e.lines(), lines{L""});
}

TEST(single_edit_controller, a_step_that_no_longer_matches_the_text_is_not_replayed)
{
    // Nothing announced this change (it bypassed every signal), so only the
    // replay can notice that the recorded text is gone.
    editor e({L"abc"});
    e.controller.insert_at({0, 3}, L"def");
    e.controller.insert_at({0, 6}, L"\nghi");
    e.select({1, 1}, {1, 3});
    e.m.erase_from_lines({{0, 0}, {1, 3}});
    e.m.insert_into_lines({0, 0}, L"x");
    ASSERT_EQ(e.lines(), lines{L"x"});

    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"x"});
    EXPECT_FALSE(e.history.can_undo());
    EXPECT_FALSE(e.history.can_redo());
    EXPECT_EQ(e.history.level(), INT_MAX);

    // The selection still points into the old text; commands stay inside the new one.
    EXPECT_EQ(e.selection.caret(), (position{1, 3}));
    e.controller.delete_backward();
    e.controller.indent(true);
    e.controller.new_line();
    EXPECT_EQ(e.lines(), (lines{L"", L""}));
}

TEST(single_edit_controller, a_group_stops_at_the_first_member_that_does_not_match)
{
    editor e({L"abc"});
    {
        edit_transaction t(e.m, e.history);
        t.insert({0, 0}, L"1");
        t.insert({0, 4}, L"2");
    }
    ASSERT_EQ(e.lines(), lines{L"1abc2"});
    // Unannounced: the '1' became a 'Z'.
    e.m.erase_from_lines({{0, 0}, {0, 1}});
    e.m.insert_into_lines({0, 0}, L"Z");
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"Zabc"}) << "the '2' member still matched and was reverted";
    EXPECT_FALSE(e.history.can_undo());
    EXPECT_FALSE(e.history.can_redo());
}

// Kinds kept beside the text, one for each break, as a file keeps its line
// ends: breaks that come and go through the model get kind 0 and go.
class kinds_beside_the_text : public break_kind_keeper {
public:
    kinds_beside_the_text(test::model& m, break_kinds initial) : kinds(std::move(initial))
    {
        inserted_ = m.inserted.connect([this](const range& r) {
            kinds.insert(kinds.begin() + static_cast<std::ptrdiff_t>(r.start.line), r.end.line - r.start.line, 0);
        });
        erased_ = m.erased.connect([this](const range& r) {
            kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(r.start.line),
                        kinds.begin() + static_cast<std::ptrdiff_t>(r.end.line));
        });
    }

    break_kinds kinds_of(const range& r) const override
    {
        return {kinds.begin() + static_cast<std::ptrdiff_t>(r.start.line),
                kinds.begin() + static_cast<std::ptrdiff_t>(r.end.line)};
    }

    void restore(const range& r, const break_kinds& given) override
    {
        std::copy(given.begin(), given.end(), kinds.begin() + static_cast<std::ptrdiff_t>(r.start.line));
    }

    break_kinds kinds;

private:
    boost::signals2::scoped_connection inserted_;
    boost::signals2::scoped_connection erased_;
};

// Undo puts back the breaks a step took as the kinds they were, and Redo the
// breaks a step put in as the kinds they were given; the steps of a group
// (a replaced selection, a text action's answer) each keep their own.
TEST(single_edit_controller, steps_give_back_the_kinds_of_the_breaks_they_bring_back)
{
    struct kinds_case {
        const char* name;
        std::function<void(editor&)> edit;
        std::size_t steps;
    };
    const std::vector<kinds_case> cases = {
        {"erase across lines",
         [](editor& e) {
             e.controller.erase({{0, 1}, {3, 0}});
         },
         1},
        {"erase everything",
         [](editor& e) {
             e.controller.erase({{0, 0}, e.m.end_position()});
         },
         1},
        {"replace a selection",
         [](editor& e) {
             e.select({1, 0}, {3, 1});
             e.controller.replace_selection(std::wstring(L"x\ny"));
         },
         2},
        {"a group",
         [](editor& e) {
             edit_transaction t(e.m, e.history);
             t.erase({{0, 0}, {2, 1}});
             t.insert({0, 0}, L"p\nq\nr");
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor e({L"a", L"b", L"c", L"d"});
        kinds_beside_the_text keeper(e.m, {1, 2, 3});
        e.history.set_break_kind_keeper(&keeper);
        c.edit(e);
        const break_kinds edited = keeper.kinds;
        for (std::size_t i = 0; i < c.steps; ++i)
            e.controller.undo();
        EXPECT_EQ(e.lines(), (lines{L"a", L"b", L"c", L"d"}));
        EXPECT_EQ(keeper.kinds, (break_kinds{1, 2, 3}));
        for (std::size_t i = 0; i < c.steps; ++i)
            e.controller.redo();
        EXPECT_EQ(keeper.kinds, edited);
        e.history.set_break_kind_keeper(nullptr);
    }
}

} // namespace
} // namespace tmvc
