/*
 * Checks a caret-and-anchor selection on a small text model: what setting it stores and signals,
 * and where the two ends land when the text changes. The selection is attached to the model when
 * constructed, and the tests make their edits on the model alone, so the ends have to follow by
 * themselves. Text inserted or erased between anchor and caret collapses the selection onto the
 * caret, while edits before both ends shift them and edits after both leave them alone.
 */
#include "tmvc/simple_single_selection_model.h"

#include "text_model_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmvc {
namespace {

using test::fill;
using test::model;
using selection_model = simple_single_selection_model<model>;

TEST(simple_single_selection_model, starts_empty_at_the_start)
{
    model m;
    selection_model s(m);
    EXPECT_EQ(s.caret(), (position{0, 0}));
    EXPECT_EQ(s.anchor(), (position{0, 0}));
    EXPECT_TRUE(s.ranges().empty());
    EXPECT_TRUE(s.caret_follows_insert);
}

TEST(simple_single_selection_model, set_selection_emits_only_on_change_and_keeps_one_normalised_range)
{
    model m;
    fill(m, {L"abcdef", L"gh"});
    selection_model s(m);
    int changes = 0;
    s.changed.connect([&] { ++changes; });

    // Both ends are already at {0, 0}, so no signal is due.
    s.set_selection({0, 0}, {0, 0});
    EXPECT_EQ(changes, 0);

    s.set_selection({0, 3}, {0, 3});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(s.ranges().empty());

    // The anchor lies after the caret here: the range is put in text order, {0, 2} before {1, 1},
    // while anchor and caret keep the direction.
    s.set_selection({1, 1}, {0, 2});
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(s.ranges().size(), 1u);
    EXPECT_EQ(s.ranges()[0], (range{{0, 2}, {1, 1}}));
    EXPECT_EQ(s.anchor(), (position{1, 1}));
    EXPECT_EQ(s.caret(), (position{0, 2}));

    // Positions outside the text are clamped to it.
    s.set_selection({7, 0}, {0, 99});
    EXPECT_EQ(s.anchor(), (position{1, 2}));
    EXPECT_EQ(s.caret(), (position{0, 6}));
}

struct follow_case {
    const char* name;
    std::vector<std::wstring> lines;
    position anchor;
    position caret;
    bool insert; // else erase
    range edit; // for an insert: the start is where the text goes
    std::wstring text;
    position expected_anchor;
    position expected_caret;
};

TEST(simple_single_selection_model, follows_inserts_and_erases)
{
    const std::wstring line(20, L'x');
    const std::vector<follow_case> cases = {
        {"typing at the caret moves both", {line}, {0, 2}, {0, 2}, true, {{0, 2}, {}}, L"ab", {0, 4}, {0, 4}},
        {"insert inside a forward selection collapses on the moved caret",
         {line},
         {0, 2},
         {0, 8},
         true,
         {{0, 5}, {}},
         L"ab",
         {0, 10},
         {0, 10}},
        {"insert inside a backward selection collapses on the caret",
         {line},
         {0, 8},
         {0, 2},
         true,
         {{0, 5}, {}},
         L"ab",
         {0, 2},
         {0, 2}},
        {"anchor at the insertion point goes with the caret",
         {line},
         {0, 2},
         {0, 6},
         true,
         {{0, 2}, {}},
         L"xx",
         {0, 4},
         {0, 8}},
        {"insert after the selection changes nothing",
         {line},
         {0, 2},
         {0, 4},
         true,
         {{0, 9}, {}},
         L"xx",
         {0, 2},
         {0, 4}},
        {"line breaks before the caret on its line",
         {line},
         {0, 5},
         {0, 5},
         true,
         {{0, 1}, {}},
         L"a\nbc",
         {1, 6},
         {1, 6}},
        {"line breaks on an earlier line move it down",
         {L"a", L"b", L"cdef"},
         {2, 3},
         {2, 1},
         true,
         {{0, 0}, {}},
         L"\n\n",
         {4, 3},
         {4, 1}},
        {"erase before a forward selection collapses it",
         {line},
         {0, 0},
         {0, 10},
         false,
         {{0, 2}, {0, 5}},
         L"",
         {0, 7},
         {0, 7}},
        {"erase before the whole selection moves both",
         {line},
         {0, 12},
         {0, 10},
         false,
         {{0, 2}, {0, 5}},
         L"",
         {0, 9},
         {0, 7}},
        {"caret inside the erased range goes to its start",
         {line},
         {0, 1},
         {0, 4},
         false,
         {{0, 2}, {0, 6}},
         L"",
         {0, 2},
         {0, 2}},
        {"erase after the caret reaching the anchor",
         {line},
         {0, 5},
         {0, 1},
         false,
         {{0, 2}, {0, 3}},
         L"",
         {0, 1},
         {0, 1}},
        {"erase after the selection changes nothing",
         {line},
         {0, 1},
         {0, 1},
         false,
         {{0, 2}, {0, 3}},
         L"",
         {0, 1},
         {0, 1}},
        {"caret on the erase's end line joins the start line",
         {L"abc", L"defgh"},
         {1, 5},
         {1, 5},
         false,
         {{0, 1}, {1, 2}},
         L"",
         {0, 4},
         {0, 4}},
        {"caret on a later line moves up",
         {L"abc", L"def", L"ghij"},
         {2, 4},
         {2, 4},
         false,
         {{0, 1}, {1, 2}},
         L"",
         {1, 4},
         {1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model m;
        fill(m, c.lines);
        selection_model s(m);
        // Set after the text is filled, since positions are clamped to the text as it stands.
        s.set_selection(c.anchor, c.caret);
        if (c.insert)
            m.insert(c.edit.start, c.text);
        else
            m.erase(c.edit);
        EXPECT_EQ(s.anchor(), c.expected_anchor);
        EXPECT_EQ(s.caret(), c.expected_caret);
    }
}

// The listeners read the caret while the model reports each change, before the selection has
// moved: column 3 during the insert, 5 during the erase. By the time erase returns the caret is at
// 4, so a listener on inserted or erased must not expect the updated selection.
TEST(simple_single_selection_model, moves_only_on_the_late_signals)
{
    model m;
    fill(m, {L"abc"});
    selection_model s(m);
    s.set_selection({0, 3}, {0, 3});
    std::vector<position> seen;
    m.inserted.connect([&](const range&) { seen.push_back(s.caret()); });
    m.erased.connect([&](const range&) { seen.push_back(s.caret()); });
    m.insert({0, 0}, L"xy");
    m.erase({{0, 0}, {0, 1}});
    EXPECT_EQ(seen, (std::vector<position>{{0, 3}, {0, 5}}));
    EXPECT_EQ(s.caret(), (position{0, 4}));
}

TEST(simple_single_selection_model, caret_stays_before_text_inserted_at_it_when_not_following)
{
    model m;
    fill(m, {L"abc"});
    selection_model s(m);
    // With the flag off, text put in exactly at a collapsed selection lands after both ends; with
    // it on, as by default, the typing case above moves both past the text.
    s.caret_follows_insert = false;
    s.set_selection({0, 1}, {0, 1});
    m.insert({0, 1}, L"xy");
    EXPECT_EQ(s.caret(), (position{0, 1}));
    EXPECT_EQ(s.anchor(), (position{0, 1}));
}

} // namespace
} // namespace tmvc
