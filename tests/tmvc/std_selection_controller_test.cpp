/*
 * Checks how caret moves, selections and mouse gestures change a selection's anchor and caret. The
 * tests build an editor from a list of lines, put the caret or selection somewhere, call the
 * controller and compare the two ends with {line, column} positions counted from zero. The main
 * state carried between calls is remembered_column, which vertical moves use to get back to a wide
 * column, and which many other moves and edits set to 0. Tests that expect this reset first store
 * a nonzero value, so the reset can be seen. Larger groups of cases are tables run through a fresh
 * editor per row.
 */
#include "tmvc/std_selection_controller.h"

#include "text_model_test_util.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tmvc {
namespace {

using test::editor;

TEST(std_selection_controller, vertical_moves_keep_the_remembered_column)
{
    editor e({L"0123456789x", L"abc", L"01234567890123456789"});
    e.place({0, 10});
    e.controller.move_down(false);
    EXPECT_EQ(e.selection.caret(), (position{1, 3}));
    EXPECT_EQ(e.controller.remembered_column, 10u);
    e.controller.move_down(false);
    EXPECT_EQ(e.selection.caret(), (position{2, 10}));
    e.controller.move_up(false);
    e.controller.move_up(false);
    EXPECT_EQ(e.selection.caret(), (position{0, 10}));
    EXPECT_TRUE(e.controller.selection_range().empty());
}

// With no line to go to, a vertical move is a complete no-op: no change signal, both ends kept,
// and the remembered column untouched.
TEST(std_selection_controller, vertical_moves_stop_at_the_first_and_last_line)
{
    editor e({L"abc", L"defgh"});
    e.select({0, 1}, {1, 4});
    e.controller.remembered_column = 2;
    int changes = 0;
    e.selection.changed.connect([&] { ++changes; });

    e.controller.move_down(true);
    // Even without extending, the selection from {0, 1} to {1, 4} does not collapse here, because
    // the move gives up before it touches the anchor.
    e.controller.move_down(false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(e.selection.anchor(), (position{0, 1}));
    EXPECT_EQ(e.selection.caret(), (position{1, 4}));
    EXPECT_EQ(e.controller.remembered_column, 2u);

    e.place({0, 2});
    // Placing the caret may itself count as a change, so the counter restarts just before the move
    // under test.
    changes = 0;
    e.controller.move_up(false);
    EXPECT_EQ(changes, 0);
}

// A target passed to a vertical move replaces the computed position, so the remembered 7 is
// neither used nor overwritten.
TEST(std_selection_controller, targets_are_clamped_and_leave_the_remembered_column)
{
    editor e({L"abc", L"defgh"});
    e.place({0, 1});
    e.controller.remembered_column = 7;
    e.controller.move_down(false, position{9, 9});
    EXPECT_EQ(e.selection.caret(), (position{1, 5}));
    e.controller.move_up(true, position{0, 99});
    EXPECT_EQ(e.selection.caret(), (position{0, 3}));
    EXPECT_EQ(e.selection.anchor(), (position{1, 5}));
    EXPECT_EQ(e.controller.remembered_column, 7u);
}

TEST(std_selection_controller, line_start_and_end_extend_or_move)
{
    editor e({L"  abc", L"de"});
    e.place({0, 3});
    e.controller.remembered_column = 4;
    e.controller.move_to_line_end(true);
    EXPECT_EQ(e.selection.anchor(), (position{0, 3}));
    EXPECT_EQ(e.selection.caret(), (position{0, 5}));
    EXPECT_EQ(e.controller.remembered_column, 0u);
    // The start of the line is column 0, not the first character after the indent, which would be
    // column 2 here.
    e.controller.move_to_line_start(false);
    EXPECT_EQ(e.selection.anchor(), (position{0, 0}));
    EXPECT_EQ(e.selection.caret(), (position{0, 0}));
    // A given target wins over the line's real end: the caret stops at column 1 of a two-column
    // line, and on a different line from where it was.
    e.controller.move_to_line_end(false, position{1, 1});
    EXPECT_EQ(e.selection.caret(), (position{1, 1}));
}

TEST(std_selection_controller, text_start_and_end_extend_or_move)
{
    editor e({L"  abc", L"de", L"fghi"});
    e.place({1, 1});
    e.controller.remembered_column = 4;
    e.controller.move_to_text_end(true);
    EXPECT_EQ(e.selection.anchor(), (position{1, 1}));
    EXPECT_EQ(e.selection.caret(), (position{2, 4}));
    EXPECT_EQ(e.controller.remembered_column, 0u);
    e.controller.move_to_text_start(true);
    EXPECT_EQ(e.selection.anchor(), (position{1, 1}));
    EXPECT_EQ(e.selection.caret(), (position{0, 0}));
    e.controller.move_to_text_end(false);
    EXPECT_EQ(e.selection.anchor(), (position{2, 4}));
    EXPECT_EQ(e.selection.caret(), (position{2, 4}));
    // The moves above have already set the column to 0, so it needs a new value for the last check
    // to prove anything.
    e.controller.remembered_column = 3;
    e.controller.move_to_text_start(false);
    EXPECT_EQ(e.selection.anchor(), (position{0, 0}));
    EXPECT_EQ(e.selection.caret(), (position{0, 0}));
    EXPECT_EQ(e.controller.remembered_column, 0u);
}

TEST(std_selection_controller, any_edit_forgets_the_remembered_column)
{
    editor e({L"abc", L"defgh"});
    const std::vector<std::function<void()>> edits = {
        [&] {
            e.m.insert({1, 0}, L"x");
        },
        [&] {
            e.m.erase({{1, 0}, {1, 1}});
        },
        [&] {
            // A replacement is announced in two steps with the same range, before and after. The
            // check runs once both have been called.
            e.m.before_replace({{0, 0}, {0, 1}});
            e.m.replaced({{0, 0}, {0, 1}});
        },
    };
    for (const auto& edit : edits) {
        // Set again for each edit, since the one before has just cleared it.
        e.controller.remembered_column = 5;
        edit();
        EXPECT_EQ(e.controller.remembered_column, 0u);
    }
}

// One starting caret and a series of moves in one direction. A last stop that is repeated states
// that a further move at the end of the text leaves the caret where it is.
struct word_case {
    const char* name;
    std::vector<std::wstring> lines;
    position from;
    bool right;
    std::vector<position> stops; // caret after each successive move
};

// Moving right skips the run of one class at the caret, then the blanks after it; moving left
// skips blanks first, then the run before them. A line break stops the move, so crossing to
// another line takes a move of its own.
TEST(std_selection_controller, word_moves_skip_runs_of_one_class)
{
    // In the second row the caret starts on the blanks at 3 and passes only them, to 5. The next
    // move takes the two commas and the two blanks after them, to 9, and the last takes bar, to
    // 12.
    const std::vector<word_case> cases = {
        {"word then blanks", {L"foo bar"}, {0, 0}, true, {{0, 4}, {0, 7}, {0, 7}}},
        {"blanks only, then others and blanks", {L"foo  ,,  bar"}, {0, 3}, true, {{0, 5}, {0, 9}, {0, 12}}},
        {"accented letters are word characters", {L"na\u00efve caf\u00e9!"}, {0, 0}, true, {{0, 6}, {0, 10}, {0, 11}}},
        {"non-breaking space is white space", {L"a\u00a0\u00a0b"}, {0, 1}, true, {{0, 3}}},
        {"end of a line goes to the next line", {L"ab", L"cd"}, {0, 2}, true, {{1, 0}, {1, 2}, {1, 2}}},
        {"left over blanks then the word", {L"foo bar"}, {0, 7}, false, {{0, 4}, {0, 0}, {0, 0}}},
        {"indented first word goes to column 0", {L"    foo"}, {0, 7}, false, {{0, 4}, {0, 0}}},
        {"others stop at a word character", {L"a,,b"}, {0, 3}, false, {{0, 1}, {0, 0}}},
        {"cyrillic word", {L"\u043f\u0440\u0438 \u0432\u0435\u0442"}, {0, 7}, false, {{0, 4}, {0, 0}}},
        {"start of a line goes to the previous line's end", {L"ab", L"cd"}, {1, 0}, false, {{0, 2}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor e(c.lines);
        e.place(c.from);
        // The caret is not put back between stops, so each expected position is also the start of
        // the next move.
        for (const position& stop : c.stops) {
            if (c.right)
                e.controller.move_word_right(false);
            else
                e.controller.move_word_left(false);
            EXPECT_EQ(e.selection.caret(), stop);
        }
    }
}

// At either end of the text a word move emits no change, and at the right end it is also shown to
// keep the remembered column. A move that does go somewhere clears it.
TEST(std_selection_controller, word_moves_extend_and_do_nothing_at_the_text_ends)
{
    editor e({L"ab cd"});
    e.place({0, 5});
    e.controller.remembered_column = 3;
    int changes = 0;
    e.selection.changed.connect([&] { ++changes; });
    e.controller.move_word_right(true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(e.controller.remembered_column, 3u);

    e.controller.move_word_left(true);
    EXPECT_EQ(e.selection.anchor(), (position{0, 5}));
    EXPECT_EQ(e.selection.caret(), (position{0, 3}));
    EXPECT_EQ(e.controller.remembered_column, 0u);

    e.place({0, 0});
    changes = 0;
    e.controller.move_word_left(false);
    EXPECT_EQ(changes, 0);
}

// The anchor may lie after the caret, and the two are stored as given, not sorted into text order.
TEST(std_selection_controller, select_sets_both_ends_and_forgets_the_remembered_column)
{
    editor e({L"abc", L"de"});
    e.controller.remembered_column = 2;
    e.controller.select({1, 1}, {0, 2});
    EXPECT_EQ(e.selection.anchor(), (position{1, 1}));
    EXPECT_EQ(e.selection.caret(), (position{0, 2}));
    EXPECT_EQ(e.controller.remembered_column, 0u);
    // Each end is clamped by itself: {9, 9} becomes the end of the text, {1, 2}, and {0, 7}
    // becomes the end of its own line, {0, 3}.
    e.controller.select({9, 9}, {0, 7});
    EXPECT_EQ(e.selection.anchor(), (position{1, 2})) << "clamped to the text";
    EXPECT_EQ(e.selection.caret(), (position{0, 3}));
}

// The selection before one step, the direction and whether it extends, then the selection after
// it.
struct step_case {
    const char* name;
    std::vector<std::wstring> lines;
    position anchor;
    position caret;
    bool right;
    bool extend;
    position expected_anchor;
    position expected_caret;
};

TEST(std_selection_controller, character_steps)
{
    // U+1F600 takes two UTF-16 code units and the cases count columns in those units, so it spans
    // columns 1 to 3. A step has to cross both halves; a caret at column 2 would split the pair.
    const std::wstring pair = L"a" + utf::from_utf16(u"\U0001F600") + L"b";
    // At the ends of the text the caret cannot move, but a step that does not extend still brings
    // the anchor to it: {0, 0} to {0, 2} becomes empty at {0, 2}.
    const std::vector<step_case> cases = {
        {"right inside a line", {L"abc"}, {0, 1}, {0, 1}, true, false, {0, 2}, {0, 2}},
        {"right over a surrogate pair", {pair}, {0, 1}, {0, 1}, true, false, {0, 3}, {0, 3}},
        {"right from a line's end to the next line", {L"ab", L"c"}, {0, 2}, {0, 2}, true, false, {1, 0}, {1, 0}},
        {"right at the end of the text collapses", {L"ab"}, {0, 0}, {0, 2}, true, false, {0, 2}, {0, 2}},
        {"right extending keeps the anchor", {L"abc"}, {0, 0}, {0, 1}, true, true, {0, 0}, {0, 2}},
        {"left over a surrogate pair", {pair}, {0, 3}, {0, 3}, false, false, {0, 1}, {0, 1}},
        {"left from a line's start to the line above", {L"ab", L"c"}, {1, 0}, {1, 0}, false, false, {0, 2}, {0, 2}},
        {"left at the start of the text collapses", {L"ab"}, {0, 2}, {0, 0}, false, false, {0, 0}, {0, 0}},
        {"left extending keeps the anchor", {L"ab", L"c"}, {1, 1}, {1, 0}, false, true, {1, 1}, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor e(c.lines);
        e.select(c.anchor, c.caret);
        e.controller.remembered_column = 4;
        if (c.right)
            e.controller.move_right(c.extend);
        else
            e.controller.move_left(c.extend);
        EXPECT_EQ(e.selection.anchor(), c.expected_anchor);
        EXPECT_EQ(e.selection.caret(), c.expected_caret);
        EXPECT_EQ(e.controller.remembered_column, 0u);
    }
}

TEST(std_selection_controller, page_moves)
{
    editor e({L"abcd", L"ab", L"abcdef", L"x"});
    e.controller.page_lines = 2;
    e.place({0, 3});
    e.controller.remembered_column = 5;
    e.controller.move_page_down(false, std::nullopt);
    EXPECT_EQ(e.selection.caret(), (position{2, 3}));
    EXPECT_EQ(e.controller.remembered_column, 0u);
    e.controller.move_page_down(true, std::nullopt);
    EXPECT_EQ(e.selection.anchor(), (position{2, 3}));
    EXPECT_EQ(e.selection.caret(), (position{3, 1})) << "the last line at most, the column clamped";
    e.controller.move_page_up(false, std::nullopt);
    EXPECT_EQ(e.selection.caret(), (position{1, 1}));
    e.controller.move_page_up(false, std::nullopt);
    EXPECT_EQ(e.selection.caret(), (position{0, 1})) << "line 0 at most";

    // A target from a wrapping view is taken, clamped to the text, and the
    // remembered column stays.
    e.controller.remembered_column = 5;
    e.controller.move_page_down(true, position{2, 99});
    EXPECT_EQ(e.selection.anchor(), (position{0, 1}));
    EXPECT_EQ(e.selection.caret(), (position{2, 6}));
    e.controller.move_page_up(false, position{7, 0});
    EXPECT_EQ(e.selection.caret(), (position{3, 1})) << "a line past the text is the end of the text";
    EXPECT_EQ(e.controller.remembered_column, 5u);
}

TEST(std_selection_controller, select_word_selects_the_run_under_a_position)
{
    struct case_ {
        const char* name;
        position at;
        position anchor;
        position caret;
    };
    // The run is chosen by the character after the position, so {0, 4} selects the word and not
    // the blank before it. At column 17, or on an empty line, there is no such character and both
    // ends land on the position.
    const std::vector<case_> cases = {
        {"inside a word", {0, 5}, {0, 4}, {0, 9}},
        {"at a word's start", {0, 4}, {0, 4}, {0, 9}},
        {"a run of white space", {0, 10}, {0, 9}, {0, 12}},
        {"other characters", {0, 13}, {0, 12}, {0, 14}},
        {"the line's end places the caret", {0, 17}, {0, 17}, {0, 17}},
        {"an empty line places the caret", {1, 0}, {1, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor e({L"one words   ;;end", L""});
        e.controller.remembered_column = 3;
        e.controller.select_word(c.at);
        EXPECT_EQ(e.selection.anchor(), c.anchor);
        EXPECT_EQ(e.selection.caret(), c.caret);
        EXPECT_EQ(e.controller.remembered_column, 0u);
    }
}

TEST(std_selection_controller, mouse_selection_drags_from_the_press_or_the_word)
{
    editor e({L"one words end", L"x"});
    e.controller.mouse_drag({0, 1});
    EXPECT_EQ(e.selection.caret(), (position{0, 0})) << "no drag without a press";

    e.controller.mouse_press({0, 2});
    EXPECT_TRUE(e.controller.mouse_selecting);
    EXPECT_EQ(e.selection.anchor(), (position{0, 2}));
    EXPECT_EQ(e.selection.caret(), (position{0, 2}));
    e.controller.mouse_drag({1, 1});
    EXPECT_EQ(e.selection.anchor(), (position{0, 2}));
    EXPECT_EQ(e.selection.caret(), (position{1, 1}));
    // Releasing ends the drag but leaves the selection, so the drag that follows is ignored and
    // the caret stays at {1, 1}.
    e.controller.mouse_release();
    EXPECT_FALSE(e.controller.mouse_selecting);
    e.controller.mouse_drag({0, 0});
    EXPECT_EQ(e.selection.caret(), (position{1, 1}));

    // A press that extends (Shift held) keeps the anchor, and so does the
    // drag after it.
    e.controller.mouse_press({0, 1}, true);
    EXPECT_EQ(e.selection.anchor(), (position{0, 2}));
    EXPECT_EQ(e.selection.caret(), (position{0, 1}));
    e.controller.mouse_drag({0, 9});
    EXPECT_EQ(e.selection.anchor(), (position{0, 2}));
    EXPECT_EQ(e.selection.caret(), (position{0, 9}));
    e.controller.mouse_release();

    // A double click starts a drag by itself, without a new press after the release above.
    e.controller.mouse_double_click({0, 5});
    EXPECT_TRUE(e.controller.mouse_selecting);
    EXPECT_EQ(e.selection.anchor(), (position{0, 4}));
    EXPECT_EQ(e.selection.caret(), (position{0, 9}));
    e.controller.mouse_drag({1, 1});
    EXPECT_EQ(e.selection.anchor(), (position{0, 4})) << "the drag extends from the word's start";
    EXPECT_EQ(e.selection.caret(), (position{1, 1}));
}

// A selected line runs from its column 0 to column 0 of the next line, or to the end of the text
// for the last line. Dragging down keeps the anchor at the clicked line's start. Dragging up moves
// it to that line's far end, so the clicked line stays selected.
TEST(std_selection_controller, a_triple_click_selects_the_line_and_a_drag_after_it_whole_lines)
{
    struct triple_case {
        const char* name;
        position clicked;
        // Where the pointer is dragged to after the click, if anywhere.
        std::optional<position> dragged;
        position anchor;
        position caret;
    };
    const std::vector<triple_case> cases = {
        {"a word of a line", {1, 5}, std::nullopt, {1, 0}, {2, 0}},
        {"a line's end", {1, 9}, std::nullopt, {1, 0}, {2, 0}},
        {"the first line", {0, 0}, std::nullopt, {0, 0}, {1, 0}},
        {"the last line, to the text's end", {3, 2}, std::nullopt, {3, 0}, {3, 4}},
        {"an empty line", {2, 0}, std::nullopt, {2, 0}, {3, 0}},
        {"past the text", {9, 9}, std::nullopt, {3, 0}, {3, 4}},
        {"dragged inside the line", {1, 5}, position{1, 1}, {1, 0}, {2, 0}},
        {"dragged to the next line's start", {1, 5}, position{2, 0}, {1, 0}, {2, 0}},
        {"dragged down", {0, 2}, position{2, 0}, {0, 0}, {3, 0}},
        {"dragged down into the last line", {0, 2}, position{3, 1}, {0, 0}, {3, 4}},
        {"dragged up", {3, 2}, position{1, 4}, {3, 4}, {1, 0}},
        {"dragged up a line", {1, 5}, position{0, 3}, {2, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor e({L"one two", L"three four", L"", L"last"});
        // Plays the events of three clicks in order, so the line selection has to replace the word
        // selection left by the double click. The triple click comes after a release and must turn
        // mouse_selecting on again itself.
        e.controller.mouse_press(c.clicked);
        e.controller.mouse_release();
        e.controller.mouse_press(c.clicked);
        e.controller.mouse_double_click(c.clicked);
        e.controller.mouse_release();
        e.controller.mouse_triple_click(c.clicked);
        EXPECT_TRUE(e.controller.mouse_selecting);
        if (c.dragged)
            e.controller.mouse_drag(*c.dragged);
        e.controller.mouse_release();
        EXPECT_EQ(e.selection.anchor(), c.anchor);
        EXPECT_EQ(e.selection.caret(), c.caret);
    }

    // A drag down and back up again selects from the line clicked each
    // time; a press after it drags characters again.
    editor e({L"one two", L"three four", L"", L"last"});
    e.controller.mouse_triple_click({1, 2});
    e.controller.mouse_drag({3, 1});
    // The pointer crosses the clicked line, so the ends swap sides: the anchor goes from {1, 0} to
    // {2, 0}, and nothing of the downward drag remains.
    e.controller.mouse_drag({0, 1});
    EXPECT_EQ(e.selection.anchor(), (position{2, 0}));
    EXPECT_EQ(e.selection.caret(), (position{0, 0}));
    e.controller.mouse_release();
    e.controller.mouse_press({1, 2});
    e.controller.mouse_drag({1, 4});
    EXPECT_EQ(e.selection.anchor(), (position{1, 2}));
    EXPECT_EQ(e.selection.caret(), (position{1, 4}));
}

// The anchor goes to the start and the caret to the end, so a later extending move would shift the
// end of the selection.
TEST(std_selection_controller, select_all_puts_the_caret_at_the_end)
{
    editor e({L"ab", L"cde"});
    e.place({1, 1});
    e.controller.remembered_column = 2;
    e.controller.select_all();
    EXPECT_EQ(e.selection.anchor(), (position{0, 0}));
    EXPECT_EQ(e.selection.caret(), (position{1, 3}));
    EXPECT_EQ(e.controller.remembered_column, 0u);
}

} // namespace
} // namespace tmvc
