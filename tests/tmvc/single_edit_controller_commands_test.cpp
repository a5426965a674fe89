// The key-driven editing commands of the edit controller: typing (overwrite,
// closing brace), Return, Backspace, Tab and Shift+Tab, clipboard.

#include "tmvc/single_edit_controller.h"

#include "text_model_test_util.h"
#include "tmvc/qt/qstring_conversion.h"
#include "tmvc/qt/qt_clipboard.h"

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

struct command_case {
    const char* name;
    lines initial;
    position anchor;
    position caret;
    std::function<void(controller&)> command;
    lines expected;
    position expected_anchor;
    position expected_caret;
    std::size_t steps;
};

// Runs each case, then undoes every step (back to the initial text) and redoes
// them (back to the expected text).
void run(const std::vector<command_case>& cases, const std::function<void(controller&)>& setup = {})
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor e(c.initial);
        if (setup)
            setup(e.controller);
        e.select(c.anchor, c.caret);
        c.command(e.controller);
        EXPECT_EQ(e.lines(), c.expected);
        EXPECT_EQ(e.selection.anchor(), c.expected_anchor);
        EXPECT_EQ(e.selection.caret(), c.expected_caret);
        EXPECT_EQ(e.history.undo_list().size(), c.steps);
        for (std::size_t i = 0; i < c.steps; ++i)
            e.controller.undo();
        EXPECT_EQ(e.lines(), c.initial);
        for (std::size_t i = 0; i < c.steps; ++i)
            e.controller.redo();
        EXPECT_EQ(e.lines(), c.expected);
    }
}

// A character outside the Basic Multilingual Plane: two code units.
const std::wstring wave = qt::from_utf16(u"\U0001F44B");

auto type(wchar_t ch)
{
    return [ch](controller& c) { c.type_character(ch); };
}

TEST(single_edit_controller_commands, typing)
{
    run({
        {"inserts at the caret", {L"ac"}, {0, 1}, {0, 1}, type(L'b'), {L"abc"}, {0, 2}, {0, 2}, 1},
        {"replaces a selection in two steps", {L"abcd"}, {0, 3}, {0, 1}, type(L'X'), {L"aXd"}, {0, 2}, {0, 2}, 2},
        {"closing brace on a line with more than the indentation above",
         {L"\tif (x) {", L"\t\t"},
         {1, 2},
         {1, 2},
         type(L'}'),
         {L"\tif (x) {", L"\t}"},
         {1, 2},
         {1, 2},
         2},
        {"closing brace after spaces removes one width of them",
         {L"    f {", L"        "},
         {1, 8},
         {1, 8},
         type(L'}'),
         {L"    f {", L"    }"},
         {1, 5},
         {1, 5},
         2},
        {"closing brace after fewer spaces than a tab width",
         {L"x", L"   "},
         {1, 3},
         {1, 3},
         type(L'}'),
         {L"x", L"   }"},
         {1, 4},
         {1, 4},
         1},
        {"closing brace below an unindented line removes a tab",
         {L"x", L"\t"},
         {1, 1},
         {1, 1},
         type(L'}'),
         {L"x", L"}"},
         {1, 1},
         {1, 1},
         2},
        {"closing brace on a line shorter than the indentation above",
         {L"\t\tx", L"\t"},
         {1, 1},
         {1, 1},
         type(L'}'),
         {L"\t\tx", L"\t}"},
         {1, 2},
         {1, 2},
         1},
        {"closing brace not at the line's end",
         {L"x", L"\t\t"},
         {1, 1},
         {1, 1},
         type(L'}'),
         {L"x", L"\t}\t"},
         {1, 2},
         {1, 2},
         1},
        {"closing brace on the first line", {L"\t"}, {0, 1}, {0, 1}, type(L'}'), {L"\t}"}, {0, 2}, {0, 2}, 1},
    });
}

TEST(single_edit_controller_commands, overwrite_typing)
{
    run(
        {
            {"replaces the character after the caret",
             {L"abc"},
             {0, 1},
             {0, 1},
             type(L'X'),
             {L"aXc"},
             {0, 2},
             {0, 2},
             1},
            {"inserts at the end of a line",
             {L"ab", L"c"},
             {0, 2},
             {0, 2},
             type(L'X'),
             {L"abX", L"c"},
             {0, 3},
             {0, 3},
             1},
            {"replaces a selection like normal typing",
             {L"abcd"},
             {0, 1},
             {0, 3},
             type(L'X'),
             {L"aXd"},
             {0, 2},
             {0, 2},
             2},
            {"the closing brace rule does not apply",
             {L"x", L"\t\t"},
             {1, 0},
             {1, 0},
             type(L'}'),
             {L"x", L"}\t"},
             {1, 1},
             {1, 1},
             1},
            {"a line break is inserted, never written into the line",
             {L"ab"},
             {0, 1},
             {0, 1},
             type(L'\n'),
             {L"a", L"b"},
             {1, 0},
             {1, 0},
             1},
            {"a surrogate pair is replaced whole in one step",
             {L"a" + wave + L"b"},
             {0, 1},
             {0, 1},
             type(L'X'),
             {L"aXb"},
             {0, 2},
             {0, 2},
             1},
        },
        [](controller& c) { c.overwrite = true; });
}

TEST(single_edit_controller_commands, overwrite_emits_replace_signals_and_undoes_in_one_step)
{
    editor e({L"abc"});
    e.controller.overwrite = true;
    e.place({0, 1});
    std::vector<std::string> seen;
    e.m.before_replace.connect([&](const range& r) {
        EXPECT_EQ(r, (range{{0, 1}, {0, 2}}));
        seen.push_back("before_replace " + std::string(1, static_cast<char>(e.m.char_at(0, 1))));
    });
    e.m.replaced.connect(
        [&](const range&) { seen.push_back("replaced " + std::string(1, static_cast<char>(e.m.char_at(0, 1)))); });
    e.m.inserted.connect([&](const range&) { seen.push_back("inserted"); });
    e.m.erased.connect([&](const range&) { seen.push_back("erased"); });
    e.controller.type_character(L'X');
    EXPECT_EQ(seen, (std::vector<std::string>{"before_replace b", "replaced X"}));
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"abc"});
    EXPECT_FALSE(e.history.can_undo());
}

TEST(single_edit_controller_commands, typing_a_surrogate_pair)
{
    const auto type_wave = [](controller& c) { c.type_character(wave); };
    const auto in_overwrite = [&](controller& c) {
        c.toggle_overwrite();
        c.type_character(wave);
    };
    run({
        {"inserts both units in one step", {L"ab"}, {0, 1}, {0, 1}, type_wave, {L"a" + wave + L"b"}, {0, 3}, {0, 3}, 1},
        {"replaces a selection like any character",
         {L"abcd"},
         {0, 1},
         {0, 3},
         type_wave,
         {L"a" + wave + L"d"},
         {0, 3},
         {0, 3},
         2},
        {"overwrites one unit in one step",
         {L"abc"},
         {0, 1},
         {0, 1},
         in_overwrite,
         {L"a" + wave + L"c"},
         {0, 3},
         {0, 3},
         1},
        {"overwrites a pair in place",
         {L"a" + wave + L"c"},
         {0, 1},
         {0, 1},
         [](controller& c) {
             c.overwrite = true;
             c.type_character(qt::from_utf16(u"\U0001F600"));
         },
         {qt::from_utf16(u"a\U0001F600c")},
         {0, 3},
         {0, 3},
         1},
        {"in overwrite mode at a line's end inserts",
         {L"ab"},
         {0, 2},
         {0, 2},
         in_overwrite,
         {L"ab" + wave},
         {0, 4},
         {0, 4},
         1},
    });
}

TEST(single_edit_controller_commands, erase_selection)
{
    const auto erase = [](controller& c) { c.erase_selection(); };
    run({
        {"erases across lines", {L"ab", L"cd"}, {1, 1}, {0, 1}, erase, {L"ad"}, {0, 1}, {0, 1}, 1},
        {"without a selection nothing", {L"ab"}, {0, 1}, {0, 1}, erase, {L"ab"}, {0, 1}, {0, 1}, 0},
    });
}

TEST(single_edit_controller_commands, input_method_commits)
{
    const auto commit = [](const wchar_t* text, std::int64_t from = 0, std::int64_t length = 0) {
        return [=](controller& c) { c.commit_input(text, from, length); };
    };
    run({
        {"replaces the selection", {L"abcd"}, {0, 1}, {0, 3}, commit(L"X"), {L"aXd"}, {0, 2}, {0, 2}, 2},
        {"replaces units before the caret",
         {L"abcd"},
         {0, 3},
         {0, 3},
         commit(L"XY", -2, 1),
         {L"aXYcd"},
         {0, 3},
         {0, 3},
         2},
        {"removes the selection first, then the units around the caret",
         {L"abcdef"},
         {0, 4},
         {0, 2},
         commit(L"X", -1, 2),
         {L"aXf"},
         {0, 2},
         {0, 2},
         3},
        {"keeps the replaced units inside the caret's line",
         {L"ab", L"cd"},
         {1, 1},
         {1, 1},
         commit(L"X", -5, 9),
         {L"ab", L"X"},
         {1, 1},
         {1, 1},
         2},
    });
}

TEST(single_edit_controller_commands, new_line)
{
    const auto enter = [](controller& c) { c.new_line(); };
    run({
        {"after an opening brace adds a level",
         {L"    if (x) {"},
         {0, 12},
         {0, 12},
         enter,
         {L"    if (x) {", L"    \t"},
         {1, 5},
         {1, 5},
         1},
        {"keeps the indentation of its line", {L"\tabc"}, {0, 2}, {0, 2}, enter, {L"\ta", L"\tbc"}, {1, 1}, {1, 1}, 1},
        {"at column 0 takes the line above",
         {L"\tfoo", L"bar"},
         {1, 0},
         {1, 0},
         enter,
         {L"\tfoo", L"", L"\tbar"},
         {2, 1},
         {2, 1},
         1},
        {"brace on the line above counts",
         {L"  f {", L""},
         {1, 0},
         {1, 0},
         enter,
         {L"  f {", L"", L"  \t"},
         {2, 3},
         {2, 3},
         1},
        {"a blank line is emptied first",
         {L"  x", L"    "},
         {1, 4},
         {1, 4},
         enter,
         {L"  x", L"", L"  "},
         {2, 2},
         {2, 2},
         2},
        {"a blank line with a selection",
         {L"  x", L"    "},
         {1, 1},
         {1, 3},
         enter,
         {L"  x", L"", L"  "},
         {2, 2},
         {2, 2},
         2},
        {"replaces a selection", {L"abc def"}, {0, 3}, {0, 4}, enter, {L"abc", L"def"}, {1, 0}, {1, 0}, 2},
        {"no indentation anywhere", {L"", L""}, {1, 0}, {1, 0}, enter, {L"", L"", L""}, {2, 0}, {2, 0}, 1},
    });
}

TEST(single_edit_controller_commands, delete_backward)
{
    const auto backspace = [](controller& c) { c.delete_backward(); };
    run({
        {"at column 0 joins with the line above",
         {L"a", L"b", L"c", L"d"},
         {3, 0},
         {3, 0},
         backspace,
         {L"a", L"b", L"cd"},
         {2, 1},
         {2, 1},
         1},
        {"erases only the selection", {L"abcd"}, {0, 1}, {0, 3}, backspace, {L"ad"}, {0, 1}, {0, 1}, 1},
        {"one character", {L"abc"}, {0, 2}, {0, 2}, backspace, {L"ac"}, {0, 1}, {0, 1}, 1},
        {"nothing at the start of the text", {L"abc"}, {0, 0}, {0, 0}, backspace, {L"abc"}, {0, 0}, {0, 0}, 0},
        {"a surrogate pair as a whole", {L"a" + wave + L"b"}, {0, 3}, {0, 3}, backspace, {L"ab"}, {0, 1}, {0, 1}, 1},
    });
}

TEST(single_edit_controller_commands, delete_forward)
{
    const auto del = [](controller& c) { c.delete_forward(); };
    run({
        {"one character", {L"abc"}, {0, 1}, {0, 1}, del, {L"ac"}, {0, 1}, {0, 1}, 1},
        {"at a line's end joins the next line", {L"a", L"b"}, {0, 1}, {0, 1}, del, {L"ab"}, {0, 1}, {0, 1}, 1},
        {"a surrogate pair as a whole", {L"a" + wave + L"b"}, {0, 1}, {0, 1}, del, {L"ab"}, {0, 1}, {0, 1}, 1},
        {"nothing at the end of the text", {L"abc"}, {0, 3}, {0, 3}, del, {L"abc"}, {0, 3}, {0, 3}, 0},
    });
}

TEST(single_edit_controller_commands, tab_indents)
{
    const auto tab = [](controller& c) { c.indent(false); };
    run({
        {"a whole line stays selected", {L"abc"}, {0, 0}, {0, 3}, tab, {L"\tabc"}, {0, 0}, {0, 4}, 1},
        {"a whole line selected backwards", {L"abc"}, {0, 3}, {0, 0}, tab, {L"\tabc"}, {0, 4}, {0, 0}, 1},
        {"three lines, the empty one too, in one step",
         {L"a", L"", L"bc"},
         {0, 1},
         {2, 2},
         tab,
         {L"\ta", L"\t", L"\tbc"},
         {0, 2},
         {2, 3},
         1},
        {"a caret inserts a tab", {L"ab"}, {0, 1}, {0, 1}, tab, {L"a\tb"}, {0, 2}, {0, 2}, 1},
        {"part of a line is replaced by a tab", {L"abcd"}, {0, 1}, {0, 3}, tab, {L"a\td"}, {0, 2}, {0, 2}, 1},
    });
    run(
        {
            {"with spaces, up to the next tab stop", {L"ab"}, {0, 1}, {0, 1}, tab, {L"a   b"}, {0, 4}, {0, 4}, 1},
            {"with spaces, a block", {L"a", L"b"}, {0, 0}, {1, 1}, tab, {L"    a", L"    b"}, {0, 4}, {1, 5}, 1},
        },
        [](controller& c) { c.use_spaces = true; });
}

TEST(single_edit_controller_commands, shift_tab_unindents)
{
    const auto backtab = [](controller& c) { c.indent(true); };
    run({
        {"six spaces lose four on each line",
         {L"      a", L"      b"},
         {0, 0},
         {1, 7},
         backtab,
         {L"  a", L"  b"},
         {0, 0},
         {1, 3},
         1},
        {"a leading tab goes alone",
         {L"\t\ta", L"\t  b"},
         {0, 3},
         {1, 0},
         backtab,
         {L"\ta", L"  b"},
         {0, 2},
         {1, 0},
         1},
        {"a line without indentation is left",
         {L"a", L"  b"},
         {0, 1},
         {1, 2},
         backtab,
         {L"a", L"b"},
         {0, 1},
         {1, 0},
         1},
        {"at column 6 after six spaces back to 4",
         {L"      x"},
         {0, 6},
         {0, 6},
         backtab,
         {L"    x"},
         {0, 4},
         {0, 4},
         1},
        {"at column 8 after eight spaces back to 4",
         {L"        x"},
         {0, 8},
         {0, 8},
         backtab,
         {L"    x"},
         {0, 4},
         {0, 4},
         1},
        {"stops at a character that is not a space",
         {L"abc  d"},
         {0, 5},
         {0, 5},
         backtab,
         {L"abc d"},
         {0, 4},
         {0, 4},
         1},
        {"a tab before the caret", {L"a\tb"}, {0, 2}, {0, 2}, backtab, {L"ab"}, {0, 1}, {0, 1}, 1},
        {"a partial selection is erased", {L"abcdef"}, {0, 1}, {0, 3}, backtab, {L"adef"}, {0, 1}, {0, 1}, 1},
        {"nothing at column 0", {L"  a"}, {0, 0}, {0, 0}, backtab, {L"  a"}, {0, 0}, {0, 0}, 0},
        {"nothing after a word", {L"ab"}, {0, 2}, {0, 2}, backtab, {L"ab"}, {0, 2}, {0, 2}, 0},
    });
}

TEST(single_edit_controller_commands, indentation_helpers)
{
    editor e({L"  a", L"\t", L"", L"b {  "});
    EXPECT_EQ(e.controller.indentation_above(2), (std::pair<std::optional<std::size_t>, std::wstring>{0, L"  "}));
    EXPECT_EQ(e.controller.indentation_above(9).first, std::optional<std::size_t>{3});
    EXPECT_EQ(e.controller.last_non_blank_before(3, 5), std::optional<std::size_t>{2});
    EXPECT_EQ(e.controller.last_non_blank_before(3, 0), std::nullopt);
    EXPECT_EQ(e.controller.last_non_blank_before(1, 1), std::nullopt);
    editor blank({L" ", L"\t"});
    EXPECT_EQ(blank.controller.indentation_above(1).first, std::nullopt);
    EXPECT_TRUE(blank.controller.is_blank_line(1));
    EXPECT_FALSE(e.controller.is_blank_line(2)) << "an empty line is not blank";
}

class clipboard_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        clipboard = QGuiApplication::clipboard();
        ASSERT_NE(clipboard, nullptr);
        clipboard->setText(QStringLiteral("previous"));
    }

    std::wstring clipboard_text() const { return tmvc::qt::to_wstring(clipboard->text()); }

    QClipboard* clipboard = nullptr;
    qt::qt_clipboard system;
};

TEST_F(clipboard_commands, cut_moves_the_selection_to_the_clipboard)
{
    editor e({L"hello", L"world"});
    e.select({1, 2}, {0, 3});
    e.controller.cut(system);
    EXPECT_EQ(clipboard_text(), L"lo\nwo");
    EXPECT_EQ(e.lines(), lines{L"helrld"});
    e.controller.undo();
    EXPECT_EQ(e.lines(), (lines{L"hello", L"world"}));
}

TEST_F(clipboard_commands, cut_and_copy_without_a_selection_empty_the_clipboard)
{
    editor e({L"hello"});
    e.place({0, 2});
    e.controller.cut(system);
    EXPECT_EQ(clipboard_text(), L"");
    EXPECT_EQ(e.lines(), lines{L"hello"});
    EXPECT_FALSE(e.history.can_undo());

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
    clipboard->setText(QStringLiteral("x\r\ny"));
    e.controller.paste(system);
    EXPECT_EQ(e.lines(), (lines{L"ax", L"yd"}));
    EXPECT_EQ(e.selection.caret(), (position{1, 1}));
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
    EXPECT_EQ(e.lines(), lines{tmvc::qt::from_utf16(u"a\U0001F600b")});
    EXPECT_EQ(e.selection.caret(), (position{0, 3}));
    e.select({0, 1}, {0, 3});
    e.controller.copy(system);
    EXPECT_EQ(clipboard->text(), QString::fromUtf16(u"\U0001F600"));
}

} // namespace
} // namespace tmvc
