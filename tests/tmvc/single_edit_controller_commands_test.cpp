// The key-driven editing commands of the edit controller: typing (overwrite,
// closing brace), Return, Backspace, Tab and Shift+Tab, clipboard.

#include "tmvc/single_edit_controller.h"

#include "text_model_test_util.h"
#include "tmvc/qt/basic_qt_clipboard.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tmvc {
namespace {

using test::editor;
using lines = std::vector<std::wstring>;
using controller = single_edit_controller<test::model>;

// Drives the edit controller through single commands and checks the text, the selection and the
// undo history they leave behind. Most tests are tables of these rows: run builds a new editor,
// places anchor and caret, calls the command, compares the result, then undoes and redoes the
// recorded steps. The lambdas stored as commands receive the controller later, so a row can switch
// a mode before it acts. Tests that need signals, helper results or the clipboard build an editor
// themselves. The clipboard tests share the application's one clipboard, which their fixture fills
// with a known text first.
struct command_case {
    const char* name;
    lines initial;
    position anchor;
    position caret;
    std::function<void(controller&)> command;
    lines expected;
    position expected_anchor;
    position expected_caret;
    // Entries expected on the undo list, which is also how often run calls undo and then redo.
    // Zero states that the command must record nothing.
    std::size_t steps;
};

// Runs each case, then undoes every step (back to the initial text) and redoes
// them (back to the expected text).
void run(const std::vector<command_case>& cases, const std::function<void(controller&)>& setup = {})
{
    // One editor for each row: text, history and modes such as overwrite start afresh, so rows
    // cannot influence one another and may be reordered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor e(c.initial);
        // A default-constructed std::function tests false, so tables without a setup skip this.
        // Setup comes before the command because the modes it sets decide what the command does.
        if (setup)
            setup(e.controller);
        // The anchor may lie after the caret. Rows with such a backward selection check that a
        // command orders the two ends itself. Equal positions mean a bare caret.
        e.select(c.anchor, c.caret);
        c.command(e.controller);
        EXPECT_EQ(e.lines(), c.expected);
        EXPECT_EQ(e.selection.anchor(), c.expected_anchor);
        EXPECT_EQ(e.selection.caret(), c.expected_caret);
        // Counted before the undo loop, because undoing takes the steps off this list.
        EXPECT_EQ(e.history.undo_list().size(), c.steps);
        for (std::size_t i = 0; i < c.steps; ++i)
            e.controller.undo();
        // Only the text is compared after undo and redo; where the caret ends up then is not
        // checked here. With zero steps neither loop runs, and both comparisons see the text as
        // the command left it.
        EXPECT_EQ(e.lines(), c.initial);
        for (std::size_t i = 0; i < c.steps; ++i)
            e.controller.redo();
        EXPECT_EQ(e.lines(), c.expected);
    }
}

// A character outside the Basic Multilingual Plane: two code units.
const std::wstring wave = utf::from_utf16(u"\U0001F44B");

// Returns a command that types one code unit. The unit is captured by value, since the command
// runs long after this call has returned. A character of two units goes through the overload that
// takes a string instead.
auto type(wchar_t ch)
{
    return [ch](controller& c) { c.type_character(ch); };
}

// Besides plain insertion, the rows pin down when a closing brace takes one level of indentation
// away: the caret is at the end of a line holding nothing but indentation, that indentation is
// longer than the one above, and a whole level can be removed.
TEST(single_edit_controller_commands, typing)
{
    // Removing the level is a step of its own. Below a line indented by one tab, a line of two
    // tabs first loses one, then gets the brace at column 1: caret at 2, two steps. With three
    // spaces, less than one width of four, nothing is removed and the brace makes a single step.
    // The first line has no line above to compare with, so its tab stays.
    run({
        {.name = "inserts at the caret",
         .initial = {L"ac"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = type(L'b'),
         .expected = {L"abc"},
         .expected_anchor = {0, 2},
         .expected_caret = {0, 2},
         .steps = 1},
        {.name = "replaces a selection in two steps",
         .initial = {L"abcd"},
         .anchor = {0, 3},
         .caret = {0, 1},
         .command = type(L'X'),
         .expected = {L"aXd"},
         .expected_anchor = {0, 2},
         .expected_caret = {0, 2},
         .steps = 2},
        {.name = "closing brace on a line with more than the indentation above",
         .initial = {L"\tif (x) {", L"\t\t"},
         .anchor = {1, 2},
         .caret = {1, 2},
         .command = type(L'}'),
         .expected = {L"\tif (x) {", L"\t}"},
         .expected_anchor = {1, 2},
         .expected_caret = {1, 2},
         .steps = 2},
        {.name = "closing brace after spaces removes one width of them",
         .initial = {L"    f {", L"        "},
         .anchor = {1, 8},
         .caret = {1, 8},
         .command = type(L'}'),
         .expected = {L"    f {", L"    }"},
         .expected_anchor = {1, 5},
         .expected_caret = {1, 5},
         .steps = 2},
        {.name = "closing brace after fewer spaces than a tab width",
         .initial = {L"x", L"   "},
         .anchor = {1, 3},
         .caret = {1, 3},
         .command = type(L'}'),
         .expected = {L"x", L"   }"},
         .expected_anchor = {1, 4},
         .expected_caret = {1, 4},
         .steps = 1},
        {.name = "closing brace below an unindented line removes a tab",
         .initial = {L"x", L"\t"},
         .anchor = {1, 1},
         .caret = {1, 1},
         .command = type(L'}'),
         .expected = {L"x", L"}"},
         .expected_anchor = {1, 1},
         .expected_caret = {1, 1},
         .steps = 2},
        {.name = "closing brace on a line shorter than the indentation above",
         .initial = {L"\t\tx", L"\t"},
         .anchor = {1, 1},
         .caret = {1, 1},
         .command = type(L'}'),
         .expected = {L"\t\tx", L"\t}"},
         .expected_anchor = {1, 2},
         .expected_caret = {1, 2},
         .steps = 1},
        {.name = "closing brace not at the line's end",
         .initial = {L"x", L"\t\t"},
         .anchor = {1, 1},
         .caret = {1, 1},
         .command = type(L'}'),
         .expected = {L"x", L"\t}\t"},
         .expected_anchor = {1, 2},
         .expected_caret = {1, 2},
         .steps = 1},
        {.name = "closing brace on the first line",
         .initial = {L"\t"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = type(L'}'),
         .expected = {L"\t}"},
         .expected_anchor = {0, 2},
         .expected_caret = {0, 2},
         .steps = 1},
    });
}

// Overwriting replaces the character after the caret in one step, and falls back to inserting
// where there is none on the line. A selection is erased first and the character then inserted:
// "abcd" with "bc" selected becomes "ad", then "aXd", so the "d" is not overwritten as well.
TEST(single_edit_controller_commands, overwrite_typing)
{
    // The setup at the end of the table turns overwrite on for each row's own controller. In the
    // line break row "b" must survive and move to the next line; in the surrogate row both units
    // go, since replacing one would leave half a character.
    run(
        {
            {.name = "replaces the character after the caret",
             .initial = {L"abc"},
             .anchor = {0, 1},
             .caret = {0, 1},
             .command = type(L'X'),
             .expected = {L"aXc"},
             .expected_anchor = {0, 2},
             .expected_caret = {0, 2},
             .steps = 1},
            {.name = "inserts at the end of a line",
             .initial = {L"ab", L"c"},
             .anchor = {0, 2},
             .caret = {0, 2},
             .command = type(L'X'),
             .expected = {L"abX", L"c"},
             .expected_anchor = {0, 3},
             .expected_caret = {0, 3},
             .steps = 1},
            {.name = "replaces a selection like normal typing",
             .initial = {L"abcd"},
             .anchor = {0, 1},
             .caret = {0, 3},
             .command = type(L'X'),
             .expected = {L"aXd"},
             .expected_anchor = {0, 2},
             .expected_caret = {0, 2},
             .steps = 2},
            {.name = "the closing brace rule does not apply",
             .initial = {L"x", L"\t\t"},
             .anchor = {1, 0},
             .caret = {1, 0},
             .command = type(L'}'),
             .expected = {L"x", L"}\t"},
             .expected_anchor = {1, 1},
             .expected_caret = {1, 1},
             .steps = 1},
            {.name = "a line break is inserted, never written into the line",
             .initial = {L"ab"},
             .anchor = {0, 1},
             .caret = {0, 1},
             .command = type(L'\n'),
             .expected = {L"a", L"b"},
             .expected_anchor = {1, 0},
             .expected_caret = {1, 0},
             .steps = 1},
            {.name = "a surrogate pair is replaced whole in one step",
             .initial = {L"a" + wave + L"b"},
             .anchor = {0, 1},
             .caret = {0, 1},
             .command = type(L'X'),
             .expected = {L"aXb"},
             .expected_anchor = {0, 2},
             .expected_caret = {0, 2},
             .steps = 1},
        },
        [](controller& c) { c.overwrite = true; });
}

// An overwrite must reach listeners as one replacement, not as an erase followed by an insert, and
// must be a single undo step.
TEST(single_edit_controller_commands, overwrite_emits_replace_signals_and_undoes_in_one_step)
{
    editor e({L"abc"});
    e.controller.overwrite = true;
    e.place({0, 1});
    std::vector<std::string> seen;
    // The handlers read the model while the signal is being sent. At before_replace column 1 must
    // still hold the old "b", and at replaced it must already hold the "X".
    e.m.before_replace.connect([&](const range& r) {
        EXPECT_EQ(r, (range{{0, 1}, {0, 2}}));
        seen.push_back("before_replace " + std::string(1, static_cast<char>(e.m.char_at(0, 1))));
    });
    e.m.replaced.connect(
        [&](const range&) { seen.push_back("replaced " + std::string(1, static_cast<char>(e.m.char_at(0, 1)))); });
    // These two are connected only to show up in the list if the edit were announced as an
    // insertion or an erasure.
    e.m.inserted.connect([&](const range&) { seen.push_back("inserted"); });
    e.m.erased.connect([&](const range&) { seen.push_back("erased"); });
    e.controller.type_character(L'X');
    // Comparing the whole list checks the order and that no other signal came. It has to happen
    // before the undo, because the handlers stay connected and could add further entries.
    EXPECT_EQ(seen, (std::vector<std::string>{"before_replace b", "replaced X"}));
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"abc"});
    // One undo has emptied the undo list, so the overwrite was one step.
    EXPECT_FALSE(e.history.can_undo());
}

// A character of two code units must go in and come out as one: the caret moves by two columns,
// and the history gains one step for the insertion.
TEST(single_edit_controller_commands, typing_a_surrogate_pair)
{
    const auto type_wave = [](controller& c) { c.type_character(wave); };
    const auto in_overwrite = [&](controller& c) {
        // Toggling works as switching on here because run hands over a new controller, whose
        // overwrite mode is off.
        c.toggle_overwrite();
        c.type_character(wave);
    };
    // Overwriting need not keep the line's length: in "abc" the one unit of "b" makes room for
    // two, so the line grows from three units to four and the caret goes from 1 to 3. At a line's
    // end there is nothing to replace and the pair is inserted.
    run({
        {.name = "inserts both units in one step",
         .initial = {L"ab"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = type_wave,
         .expected = {L"a" + wave + L"b"},
         .expected_anchor = {0, 3},
         .expected_caret = {0, 3},
         .steps = 1},
        {.name = "replaces a selection like any character",
         .initial = {L"abcd"},
         .anchor = {0, 1},
         .caret = {0, 3},
         .command = type_wave,
         .expected = {L"a" + wave + L"d"},
         .expected_anchor = {0, 3},
         .expected_caret = {0, 3},
         .steps = 2},
        {.name = "overwrites one unit in one step",
         .initial = {L"abc"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = in_overwrite,
         .expected = {L"a" + wave + L"c"},
         .expected_anchor = {0, 3},
         .expected_caret = {0, 3},
         .steps = 1},
        {.name = "overwrites a pair in place",
         .initial = {L"a" + wave + L"c"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command =
             [](controller& c) {
                 // Pair over pair: the line keeps its four units and the caret moves from 1 to 3.
                 c.overwrite = true;
                 // A different pair from the one in the text, so that leaving the old one in place
                 // would fail the comparison.
                 c.type_character(utf::from_utf16(u"\U0001F600"));
             },
         .expected = {utf::from_utf16(u"a\U0001F600c")},
         .expected_anchor = {0, 3},
         .expected_caret = {0, 3},
         .steps = 1},
        {.name = "in overwrite mode at a line's end inserts",
         .initial = {L"ab"},
         .anchor = {0, 2},
         .caret = {0, 2},
         .command = in_overwrite,
         .expected = {L"ab" + wave},
         .expected_anchor = {0, 4},
         .expected_caret = {0, 4},
         .steps = 1},
    });
}

// Erasing works on the ordered range whichever end the caret is at, and leaves a bare caret at its
// start.
TEST(single_edit_controller_commands, erase_selection)
{
    const auto erase = [](controller& c) { c.erase_selection(); };
    // In the first row the "b", the line break and the "c" go in one step, which joins "a" and
    // "d". Without a selection no step may be recorded, or Undo would appear to do nothing.
    run({
        {.name = "erases across lines",
         .initial = {L"ab", L"cd"},
         .anchor = {1, 1},
         .caret = {0, 1},
         .command = erase,
         .expected = {L"ad"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
        {.name = "without a selection nothing",
         .initial = {L"ab"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = erase,
         .expected = {L"ab"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 0},
    });
}

// An input method may ask for text around the caret to be replaced by what it commits. The offset
// counts code units from the caret, negative for units before it, and the length counts units from
// there on.
TEST(single_edit_controller_commands, input_method_commits)
{
    const auto commit = [](const wchar_t* text, std::int64_t from = 0, std::int64_t length = 0) {
        // Captures by copy, because the command runs after this function has returned. The pointer
        // itself stays valid since the rows pass string literals.
        return [=](controller& c) { c.commit_input(text, from, length); };
    };
    // Erasures come before the insertion, each a step. In "abcdef" the selected "cd" goes first,
    // leaving "abef" with the caret at 2; offset -1 and length 2 then cover "be", and "X" goes
    // between "a" and "f": three steps. Offset -5 and length 9 at column 1 would reach from -4 to
    // 5, so they are cut to the line's columns 0 to 2 and the line above is untouched.
    run({
        {.name = "replaces the selection",
         .initial = {L"abcd"},
         .anchor = {0, 1},
         .caret = {0, 3},
         .command = commit(L"X"),
         .expected = {L"aXd"},
         .expected_anchor = {0, 2},
         .expected_caret = {0, 2},
         .steps = 2},
        {.name = "replaces units before the caret",
         .initial = {L"abcd"},
         .anchor = {0, 3},
         .caret = {0, 3},
         .command = commit(L"XY", -2, 1),
         .expected = {L"aXYcd"},
         .expected_anchor = {0, 3},
         .expected_caret = {0, 3},
         .steps = 2},
        {.name = "removes the selection first, then the units around the caret",
         .initial = {L"abcdef"},
         .anchor = {0, 4},
         .caret = {0, 2},
         .command = commit(L"X", -1, 2),
         .expected = {L"aXf"},
         .expected_anchor = {0, 2},
         .expected_caret = {0, 2},
         .steps = 3},
        {.name = "keeps the replaced units inside the caret's line",
         .initial = {L"ab", L"cd"},
         .anchor = {1, 1},
         .caret = {1, 1},
         .command = commit(L"X", -5, 9),
         .expected = {L"ab", L"X"},
         .expected_anchor = {1, 1},
         .expected_caret = {1, 1},
         .steps = 2},
    });
}

// The new line repeats the leading whitespace of the caret's line, plus one level after an opening
// brace. When the caret's line has no text before the caret, the line above supplies both the
// indentation and the brace.
TEST(single_edit_controller_commands, new_line)
{
    const auto enter = [](controller& c) { c.new_line(); };
    // The level is added in the current unit, a tab here, even after spaces: four spaces and a tab
    // put the caret at column 5. The break and the indentation form one insertion, so a plain
    // Return is one step. A line of whitespace costs a second step, because it is emptied first so
    // that no trailing blanks stay behind; a selection inside such a line adds no third one.
    run({
        {.name = "after an opening brace adds a level",
         .initial = {L"    if (x) {"},
         .anchor = {0, 12},
         .caret = {0, 12},
         .command = enter,
         .expected = {L"    if (x) {", L"    \t"},
         .expected_anchor = {1, 5},
         .expected_caret = {1, 5},
         .steps = 1},
        {.name = "keeps the indentation of its line",
         .initial = {L"\tabc"},
         .anchor = {0, 2},
         .caret = {0, 2},
         .command = enter,
         .expected = {L"\ta", L"\tbc"},
         .expected_anchor = {1, 1},
         .expected_caret = {1, 1},
         .steps = 1},
        {.name = "at column 0 takes the line above",
         .initial = {L"\tfoo", L"bar"},
         .anchor = {1, 0},
         .caret = {1, 0},
         .command = enter,
         .expected = {L"\tfoo", L"", L"\tbar"},
         .expected_anchor = {2, 1},
         .expected_caret = {2, 1},
         .steps = 1},
        {.name = "brace on the line above counts",
         .initial = {L"  f {", L""},
         .anchor = {1, 0},
         .caret = {1, 0},
         .command = enter,
         .expected = {L"  f {", L"", L"  \t"},
         .expected_anchor = {2, 3},
         .expected_caret = {2, 3},
         .steps = 1},
        {.name = "a blank line is emptied first",
         .initial = {L"  x", L"    "},
         .anchor = {1, 4},
         .caret = {1, 4},
         .command = enter,
         .expected = {L"  x", L"", L"  "},
         .expected_anchor = {2, 2},
         .expected_caret = {2, 2},
         .steps = 2},
        {.name = "a blank line with a selection",
         .initial = {L"  x", L"    "},
         .anchor = {1, 1},
         .caret = {1, 3},
         .command = enter,
         .expected = {L"  x", L"", L"  "},
         .expected_anchor = {2, 2},
         .expected_caret = {2, 2},
         .steps = 2},
        {.name = "replaces a selection",
         .initial = {L"abc def"},
         .anchor = {0, 3},
         .caret = {0, 4},
         .command = enter,
         .expected = {L"abc", L"def"},
         .expected_anchor = {1, 0},
         .expected_caret = {1, 0},
         .steps = 2},
        {.name = "no indentation anywhere",
         .initial = {L"", L""},
         .anchor = {1, 0},
         .caret = {1, 0},
         .command = enter,
         .expected = {L"", L"", L""},
         .expected_anchor = {2, 0},
         .expected_caret = {2, 0},
         .steps = 1},
    });
}

// Backspace erases the selection if there is one, otherwise one character or the line break before
// the caret.
TEST(single_edit_controller_commands, delete_backward)
{
    const auto backspace = [](controller& c) { c.delete_backward(); };
    run({
        {.name = "at column 0 joins with the line above",
         .initial = {L"a", L"b", L"c", L"d"},
         .anchor = {3, 0},
         .caret = {3, 0},
         .command = backspace,
         .expected = {L"a", L"b", L"cd"},
         .expected_anchor = {2, 1},
         .expected_caret = {2, 1},
         .steps = 1},
        {.name = "erases only the selection",
         .initial = {L"abcd"},
         .anchor = {0, 1},
         .caret = {0, 3},
         .command = backspace,
         .expected = {L"ad"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
        {.name = "one character",
         .initial = {L"abc"},
         .anchor = {0, 2},
         .caret = {0, 2},
         .command = backspace,
         .expected = {L"ac"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
        {.name = "nothing at the start of the text",
         .initial = {L"abc"},
         .anchor = {0, 0},
         .caret = {0, 0},
         .command = backspace,
         .expected = {L"abc"},
         .expected_anchor = {0, 0},
         .expected_caret = {0, 0},
         .steps = 0},
        {.name = "a surrogate pair as a whole",
         .initial = {L"a" + wave + L"b"},
         .anchor = {0, 3},
         .caret = {0, 3},
         .command = backspace,
         .expected = {L"ab"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
    });
}

// The mirror image of Backspace: the text after the caret goes and the caret stays where it is.
TEST(single_edit_controller_commands, delete_forward)
{
    const auto del = [](controller& c) { c.delete_forward(); };
    // At a line's end the character after the caret is the break, so the next line moves up. At
    // the end of the text nothing is left to erase, and no step may be recorded.
    run({
        {.name = "one character",
         .initial = {L"abc"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = del,
         .expected = {L"ac"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
        {.name = "at a line's end joins the next line",
         .initial = {L"a", L"b"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = del,
         .expected = {L"ab"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
        {.name = "a surrogate pair as a whole",
         .initial = {L"a" + wave + L"b"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = del,
         .expected = {L"ab"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
        {.name = "nothing at the end of the text",
         .initial = {L"abc"},
         .anchor = {0, 3},
         .caret = {0, 3},
         .command = del,
         .expected = {L"abc"},
         .expected_anchor = {0, 3},
         .expected_caret = {0, 3},
         .steps = 0},
    });
}

TEST(single_edit_controller_commands, tab_indents)
{
    // The flag chooses the direction: false is Tab, true is Shift+Tab.
    const auto tab = [](controller& c) { c.indent(false); };
    // A selection that covers a whole line or reaches over several lines indents those lines;
    // otherwise Tab inserts at the caret or replaces the selected part. Either way it is one step,
    // unlike typing over a selection, which takes two. For a single whole line the end at column 0
    // stays there, so the new tab is selected too and the line can be indented again.
    run({
        {.name = "a whole line stays selected",
         .initial = {L"abc"},
         .anchor = {0, 0},
         .caret = {0, 3},
         .command = tab,
         .expected = {L"\tabc"},
         .expected_anchor = {0, 0},
         .expected_caret = {0, 4},
         .steps = 1},
        {.name = "a whole line selected backwards",
         .initial = {L"abc"},
         .anchor = {0, 3},
         .caret = {0, 0},
         .command = tab,
         .expected = {L"\tabc"},
         .expected_anchor = {0, 4},
         .expected_caret = {0, 0},
         .steps = 1},
        {.name = "three lines, the empty one too, in one step",
         .initial = {L"a", L"", L"bc"},
         .anchor = {0, 1},
         .caret = {2, 2},
         .command = tab,
         .expected = {L"\ta", L"\t", L"\tbc"},
         .expected_anchor = {0, 2},
         .expected_caret = {2, 3},
         .steps = 1},
        {.name = "a caret inserts a tab",
         .initial = {L"ab"},
         .anchor = {0, 1},
         .caret = {0, 1},
         .command = tab,
         .expected = {L"a\tb"},
         .expected_anchor = {0, 2},
         .expected_caret = {0, 2},
         .steps = 1},
        {.name = "part of a line is replaced by a tab",
         .initial = {L"abcd"},
         .anchor = {0, 1},
         .caret = {0, 3},
         .command = tab,
         .expected = {L"a\td"},
         .expected_anchor = {0, 2},
         .expected_caret = {0, 2},
         .steps = 1},
    });
    // With spaces a bare caret fills up to the next multiple of the tab width: from column 1 to 4
    // takes three spaces. A block gets a full four on each line, and there the anchor moves along
    // from column 0 to 4.
    run(
        {
            {.name = "with spaces, up to the next tab stop",
             .initial = {L"ab"},
             .anchor = {0, 1},
             .caret = {0, 1},
             .command = tab,
             .expected = {L"a   b"},
             .expected_anchor = {0, 4},
             .expected_caret = {0, 4},
             .steps = 1},
            {.name = "with spaces, a block",
             .initial = {L"a", L"b"},
             .anchor = {0, 0},
             .caret = {1, 1},
             .command = tab,
             .expected = {L"    a", L"    b"},
             .expected_anchor = {0, 4},
             .expected_caret = {1, 5},
             .steps = 1},
        },
        [](controller& c) { c.use_spaces = true; });
}

// Over whole lines Shift+Tab takes one level off each; at a bare caret it removes the whitespace
// just before it; a selection inside one line is simply erased.
TEST(single_edit_controller_commands, shift_tab_unindents)
{
    const auto backtab = [](controller& c) { c.indent(true); };
    // A level is one leading tab or up to four spaces, so a tab followed by two spaces loses the
    // tab alone. Selection ends move back by what their line lost, but not below column 0: 7
    // becomes 3, 0 stays 0. A last line where the selection ends at column 0 is still unindented.
    // A bare caret goes back to the previous tab stop, from 6 to 4, and from 8, a stop itself, a
    // full width to 4.
    run({
        {.name = "six spaces lose four on each line",
         .initial = {L"      a", L"      b"},
         .anchor = {0, 0},
         .caret = {1, 7},
         .command = backtab,
         .expected = {L"  a", L"  b"},
         .expected_anchor = {0, 0},
         .expected_caret = {1, 3},
         .steps = 1},
        {.name = "a leading tab goes alone",
         .initial = {L"\t\ta", L"\t  b"},
         .anchor = {0, 3},
         .caret = {1, 0},
         .command = backtab,
         .expected = {L"\ta", L"  b"},
         .expected_anchor = {0, 2},
         .expected_caret = {1, 0},
         .steps = 1},
        {.name = "a line without indentation is left",
         .initial = {L"a", L"  b"},
         .anchor = {0, 1},
         .caret = {1, 2},
         .command = backtab,
         .expected = {L"a", L"b"},
         .expected_anchor = {0, 1},
         .expected_caret = {1, 0},
         .steps = 1},
        {.name = "at column 6 after six spaces back to 4",
         .initial = {L"      x"},
         .anchor = {0, 6},
         .caret = {0, 6},
         .command = backtab,
         .expected = {L"    x"},
         .expected_anchor = {0, 4},
         .expected_caret = {0, 4},
         .steps = 1},
        {.name = "at column 8 after eight spaces back to 4",
         .initial = {L"        x"},
         .anchor = {0, 8},
         .caret = {0, 8},
         .command = backtab,
         .expected = {L"    x"},
         .expected_anchor = {0, 4},
         .expected_caret = {0, 4},
         .steps = 1},
        {.name = "stops at a character that is not a space",
         .initial = {L"abc  d"},
         .anchor = {0, 5},
         .caret = {0, 5},
         .command = backtab,
         .expected = {L"abc d"},
         .expected_anchor = {0, 4},
         .expected_caret = {0, 4},
         .steps = 1},
        {.name = "a tab before the caret",
         .initial = {L"a\tb"},
         .anchor = {0, 2},
         .caret = {0, 2},
         .command = backtab,
         .expected = {L"ab"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
        {.name = "a partial selection is erased",
         .initial = {L"abcdef"},
         .anchor = {0, 1},
         .caret = {0, 3},
         .command = backtab,
         .expected = {L"adef"},
         .expected_anchor = {0, 1},
         .expected_caret = {0, 1},
         .steps = 1},
        {.name = "nothing at column 0",
         .initial = {L"  a"},
         .anchor = {0, 0},
         .caret = {0, 0},
         .command = backtab,
         .expected = {L"  a"},
         .expected_anchor = {0, 0},
         .expected_caret = {0, 0},
         .steps = 0},
        {.name = "nothing after a word",
         .initial = {L"ab"},
         .anchor = {0, 2},
         .caret = {0, 2},
         .command = backtab,
         .expected = {L"ab"},
         .expected_anchor = {0, 2},
         .expected_caret = {0, 2},
         .steps = 0},
    });
}

// The lookups that Return and the closing brace depend on, at their edges: blank and empty lines,
// a line number past the end, and searches that find nothing.
TEST(single_edit_controller_commands, indentation_helpers)
{
    editor e({L"  a", L"\t", L"", L"b {  "});
    EXPECT_EQ(e.controller.indentation_above(2), (std::pair<std::optional<std::size_t>, std::wstring>{0, L"  "}));
    EXPECT_EQ(e.controller.indentation_above(9).first, std::optional<std::size_t>{3});
    // From column 5 back over the two trailing spaces, the first character with ink is the brace
    // at column 2.
    EXPECT_EQ(e.controller.last_non_blank_before(3, 5), std::optional<std::size_t>{2});
    EXPECT_EQ(e.controller.last_non_blank_before(3, 0), std::nullopt);
    // Just a tab lies before column 1, so the answer is no column rather than 0.
    EXPECT_EQ(e.controller.last_non_blank_before(1, 1), std::nullopt);
    editor blank({L" ", L"\t"});
    // The one line above holds a space and no text, so there is no line to take indentation from.
    EXPECT_EQ(blank.controller.indentation_above(1).first, std::nullopt);
    EXPECT_TRUE(blank.controller.is_blank_line(1));
    // This difference is what saves Return a step: a line of whitespace has to be emptied first,
    // an empty one has nothing to erase.
    EXPECT_FALSE(e.controller.is_blank_line(2)) << "an empty line is not blank";
}

// Gives each clipboard test the real clipboard with a known content. A QGuiApplication must exist
// before these tests run, since the clipboard belongs to it.
class clipboard_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        clipboard = QGuiApplication::clipboard();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // pointer unchecked.
        ASSERT_NE(clipboard, nullptr);
        // A starting text that no test expects as a result shows up if a command leaves the
        // clipboard alone.
        clipboard->setText(QStringLiteral("previous"));
    }

    // Reads through Qt directly rather than through the object under test, so a mistake there
    // cannot cancel itself out.
    std::wstring clipboard_text() const { return utf::to_wstring(clipboard->text()); }

    // Owned by the application, so the fixture does not delete it.
    QClipboard* clipboard = nullptr;
    qt::qt_clipboard system;
};

TEST_F(clipboard_commands, cut_moves_the_selection_to_the_clipboard)
{
    editor e({L"hello", L"world"});
    // Selected backwards: the copied text must still run from the upper line to the lower, with
    // the break as a plain newline.
    e.select({1, 2}, {0, 3});
    e.controller.cut(system);
    EXPECT_EQ(clipboard_text(), L"lo\nwo");
    EXPECT_EQ(e.lines(), lines{L"helrld"});
    // The cut is a single step, so one undo brings both lines back.
    e.controller.undo();
    EXPECT_EQ(e.lines(), (lines{L"hello", L"world"}));
}

TEST_F(clipboard_commands, cut_and_copy_without_a_selection_empty_the_clipboard)
{
    editor e({L"hello"});
    e.place({0, 2});
    // With a bare caret the clipboard is set to empty text instead of keeping its old content,
    // while the document and its history stay untouched.
    e.controller.cut(system);
    EXPECT_EQ(clipboard_text(), L"");
    EXPECT_EQ(e.lines(), lines{L"hello"});
    EXPECT_FALSE(e.history.can_undo());

    // The cut has just emptied the clipboard; without new content the check after the copy would
    // pass even if copy did nothing.
    clipboard->setText(QStringLiteral("previous"));
    e.controller.copy(system);
    EXPECT_EQ(clipboard_text(), L"");
}

TEST_F(clipboard_commands, copy_keeps_the_text)
{
    editor e({L"ab", L"cd"});
    e.select({0, 1}, {1, 1});
    e.controller.copy(system);
    EXPECT_EQ(clipboard_text(), L"b\nc");
    EXPECT_EQ(e.lines(), (lines{L"ab", L"cd"}));
}

TEST_F(clipboard_commands, paste_replaces_the_selection_in_two_steps)
{
    editor e({L"abcd"});
    e.select({0, 1}, {0, 3});
    // The carriage return is dropped on the way in, so the pair makes one line break and no stray
    // character ends up behind the "x".
    clipboard->setText(QStringLiteral("x\r\ny"));
    e.controller.paste(system);
    EXPECT_EQ(e.lines(), (lines{L"ax", L"yd"}));
    EXPECT_EQ(e.selection.caret(), (position{1, 1}));
    // Erasing the selection and inserting the pasted text are separate steps: the first undo shows
    // "ad", the second the original text.
    EXPECT_EQ(e.history.undo_list().size(), 2u);
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"ad"});
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"abcd"});
}

TEST_F(clipboard_commands, text_outside_the_basic_plane_keeps_its_two_code_units)
{
    editor e({L"ab"});
    e.place({0, 1});
    clipboard->setText(QString::fromUtf16(u"\U0001F600"));
    e.controller.paste(system);
    EXPECT_EQ(e.lines(), lines{utf::from_utf16(u"a\U0001F600b")});
    // The pair counts as two columns, so the caret goes from 1 to 3, and selecting columns 1 to 3
    // below copies the character whole.
    EXPECT_EQ(e.selection.caret(), (position{0, 3}));
    e.select({0, 1}, {0, 3});
    e.controller.copy(system);
    EXPECT_EQ(clipboard->text(), QString::fromUtf16(u"\U0001F600"));
}

// A selection of many megabytes is written by threads straight into the
// clipboard's own room (a model of 16-bit units, as the documents have): the
// clipboard must hold exactly the selection, and the cut must still undo.
TEST_F(clipboard_commands, a_large_selection_is_copied_and_cut_whole)
{
    using model16 = basic_simple_text_model<char16_t>;
    model16 m;
    simple_single_selection_model<model16> selection{m};
    basic_undo_history<char16_t> history;
    single_edit_controller<model16> controller{m, selection, history};
    qt::basic_qt_clipboard<char16_t> system16;

    std::u16string text;
    // Twice the size at which the work is split between threads, so the selection still exceeds it
    // after the few units left out at both ends.
    while (text.size() < detail::units_split_on_threads * 2)
        text += u"line \U0001F600 of text\n";
    m.insert({0, 0}, text);
    // Starts with no recorded steps, so the one undo at the end can only take back the cut.
    history.discard_steps();
    // Both ends lie inside a line, so text must remain before and after the selection. The text
    // ends with a break, which makes the very last line empty; two back from the count is the last
    // line with text.
    const range selected{{0, 2}, {m.line_count() - 2, 3}};
    const std::u16string units = m.text_of_range(selected);
    const QString expected = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    // What the cut must leave: the text before the selection joined directly to the text after it.
    const std::u16string kept =
        m.text_of_range({{0, 0}, selected.start}) + m.text_of_range({selected.end, m.end_position()});
    selection.set_selection(selected.start, selected.end);

    controller.copy(system16);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of many megabytes.
    EXPECT_TRUE(clipboard->text() == expected);
    EXPECT_TRUE(m.text() == text);

    // The copy left the same text that the cut is about to write, so it is replaced first;
    // otherwise a cut that wrote nothing would go unnoticed.
    clipboard->setText(QStringLiteral("previous"));
    controller.cut(system16);
    EXPECT_TRUE(clipboard->text() == expected);
    EXPECT_TRUE(m.text() == kept);
    controller.undo();
    EXPECT_TRUE(m.text() == text);
}

} // namespace
} // namespace tmvc
