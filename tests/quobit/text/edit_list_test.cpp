/*
 * Replays sequences of text edits on an edit_list and checks the entries it keeps, each a range in
 * the current text with the old text that stood there. Small builders turn edits into op values,
 * the folding table runs them against a fresh list, and describe flattens the entries into strings
 * that are compared in list order. The other tests call the list directly to check intermediate
 * states and removal. Every edit is given in the coordinates of the text at that moment, so a
 * range in a later step already reflects the earlier ones.
 */
#include "quobit/text/edit_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quobit::text::edit_list;

// Line and column of the start, then of the end, all counted from zero with the end exclusive:
// r(0, 6, 0, 11) covers five characters of the first line.
tmvc::range r(std::size_t l1, std::size_t c1, std::size_t l2, std::size_t c2)
{
    return {{l1, c1}, {l2, c2}};
}

// One call on the list, as the agent's tools make it.
struct op {
    enum kind_t { insertion, erasure, replacement } kind;
    // For a replacement this is the range of the old text before the change, while the field
    // inserted below is the range its new text takes up afterwards.
    tmvc::range range; // inserted, or erased
    std::wstring text = {}; // erased text
    tmvc::range inserted = {}; // of a replacement
};

// The range is the one the new text occupies once it is in, so r(0, 11, 0, 12) stands for one
// character put in at column 11.
op insert(tmvc::range range)
{
    return {op::insertion, range};
}

// The range and text describe what was there just before the erasure; the list has no document to
// look the text up in, so the two must agree in length and line breaks.
op erase(tmvc::range range, std::wstring text)
{
    return {op::erasure, range, std::move(text)};
}

op replace(tmvc::range range, std::wstring text, tmvc::range inserted)
{
    return {op::replacement, range, std::move(text), inserted};
}

// "l:c-l:c [old]" for each entry, in list order.
std::vector<std::wstring> describe(const edit_list& list)
{
    // Keeps the list's own order instead of sorting, which makes that order part of each
    // expectation. An insertion that joins nothing goes last even if it lies earlier in the text,
    // as 0:1-0:3 does after 0:7-0:10.
    std::vector<std::wstring> out;
    for (const auto& e : list.entries())
        out.push_back(std::to_wstring(e.range.start.line) + L":" + std::to_wstring(e.range.start.column) + L"-"
                      + std::to_wstring(e.range.end.line) + L":" + std::to_wstring(e.range.end.column) + L" ["
                      + e.old_text + L"]");
    return out;
}

struct folding_case {
    const char* label;
    std::vector<op> ops;
    std::vector<std::wstring> expected;
};

TEST(edit_list, folding_rules)
{
    const std::vector<folding_case> cases = {
        {"'Hello world': replace, insert at the end, delete across the start",
         {replace(r(0, 6, 0, 11), L"world", r(0, 6, 0, 11)), insert(r(0, 11, 0, 12)), erase(r(0, 5, 0, 7), L" t")},
         {L"0:5-0:10 [ world]"}},
        {"insertion into an empty list", {insert(r(2, 3, 2, 7))}, {L"2:3-2:7 []"}},
        {"insertion strictly inside an entry grows it",
         {insert(r(0, 2, 0, 5)), insert(r(0, 3, 0, 5))},
         {L"0:2-0:7 []"}},
        {"insertion at an entry's start grows it", {insert(r(0, 2, 0, 5)), insert(r(0, 2, 0, 3))}, {L"0:2-0:6 []"}},
        {"insertion at an entry's end grows it", {insert(r(0, 2, 0, 5)), insert(r(0, 5, 0, 6))}, {L"0:2-0:6 []"}},
        {"insertion with line breaks at an entry's end",
         {replace(r(0, 2, 0, 4), L"ab", r(0, 2, 0, 3)), insert(r(0, 3, 2, 1))},
         {L"0:2-2:1 [ab]"}},
        {"insertion earlier on the line moves a later entry",
         {replace(r(0, 5, 0, 8), L"abc", r(0, 5, 0, 8)), insert(r(0, 1, 0, 3))},
         {L"0:7-0:10 [abc]", L"0:1-0:3 []"}},
        {"insertion with line breaks before a multi-line entry",
         {replace(r(0, 5, 1, 2), L"q", r(0, 5, 1, 2)), insert(r(0, 1, 2, 4))},
         {L"2:8-3:2 [q]", L"0:1-2:4 []"}},
        {"insertion on an earlier line moves only the lines",
         {replace(r(3, 5, 3, 8), L"abc", r(3, 5, 3, 8)), insert(r(1, 0, 2, 0))},
         {L"4:5-4:8 [abc]", L"1:0-2:0 []"}},
        {"insertion after an entry leaves it",
         {insert(r(0, 1, 0, 2)), insert(r(0, 4, 0, 5))},
         {L"0:1-0:2 []", L"0:4-0:5 []"}},
        {"erasure that touches nothing", {erase(r(1, 2, 1, 5), L"abc")}, {L"1:2-1:2 [abc]"}},
        {"empty erasure that touches nothing", {erase(r(1, 2, 1, 2), L"")}, {L"1:2-1:2 []"}},
        {"erasing exactly an insertion", {insert(r(0, 2, 0, 5)), erase(r(0, 2, 0, 5), L"abc")}, {L"0:2-0:2 []"}},
        {"erasure strictly inside an entry shrinks it",
         {replace(r(0, 2, 0, 5), L"old", r(0, 2, 0, 8)), erase(r(0, 3, 0, 5), L"xx")},
         {L"0:2-0:6 [old]"}},
        {"erasure from inside an entry to beyond its end",
         {replace(r(0, 2, 0, 4), L"ab", r(0, 2, 0, 5)), erase(r(0, 4, 0, 7), L"XYZ")},
         {L"0:2-0:4 [abYZ]"}},
        {"erasure from before an entry into it",
         {replace(r(0, 4, 0, 6), L"ab", r(0, 4, 0, 8)), erase(r(0, 2, 0, 5), L"PQx")},
         {L"0:2-0:5 [PQab]"}},
        {"erasure over two entries and the text around and between them",
         {replace(r(0, 2, 0, 3), L"a", r(0, 2, 0, 4)), replace(r(0, 6, 0, 7), L"b", r(0, 6, 0, 8)),
          erase(r(0, 1, 0, 9), L"1AAmmBB9")},
         {L"0:1-0:1 [1ammb9]"}},
        {"erasure ending where an entry starts folds it in",
         {replace(r(0, 5, 0, 6), L"x", r(0, 5, 0, 7)), erase(r(0, 3, 0, 5), L"ab")},
         {L"0:3-0:5 [abx]"}},
        {"erasure starting where an entry ends folds it in",
         {replace(r(0, 1, 0, 2), L"x", r(0, 1, 0, 3)), erase(r(0, 3, 0, 5), L"cd")},
         {L"0:1-0:3 [xcd]"}},
        {"empty entry at the erasure's end is touched",
         {erase(r(0, 5, 0, 6), L"z"), erase(r(0, 3, 0, 5), L"ab")},
         {L"0:3-0:3 [abz]"}},
        {"replacing untouched text", {replace(r(0, 0, 0, 3), L"abc", r(0, 0, 0, 2))}, {L"0:0-0:2 [abc]"}},
        {"replacing with an empty text is an erasure",
         {replace(r(0, 0, 0, 3), L"abc", r(0, 0, 0, 0))},
         {L"0:0-0:0 [abc]"}},
        {"an erasure between two entries reorders the list",
         {insert(r(0, 10, 0, 12)), insert(r(0, 1, 0, 2)), erase(r(0, 5, 0, 6), L"z")},
         {L"0:1-0:2 []", L"0:5-0:5 [z]", L"0:10-0:12 []"}},
        {"multi-line erasure over entries on two lines, later entries move up",
         {replace(r(0, 2, 0, 3), L"q", r(0, 2, 0, 3)), replace(r(1, 1, 1, 2), L"r", r(1, 1, 1, 2)),
          replace(r(1, 5, 1, 6), L"s", r(1, 5, 1, 6)), replace(r(3, 0, 3, 1), L"t", r(3, 0, 3, 1)),
          erase(r(0, 1, 1, 3), L"bXde\nfYg")},
         {L"0:1-0:1 [bqde\nfrg]", L"0:3-0:4 [s]", L"2:0-2:1 [t]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        edit_list list;
        for (const auto& o : c.ops) {
            switch (o.kind) {
            case op::insertion:
                list.add_insertion(o.range);
                break;
            case op::erasure:
                // The case is const, so the call is handed a copy of the text.
                list.add_erasure(o.range, std::wstring(o.text));
                break;
            case op::replacement:
                list.add_replacement(o.range, o.text, o.inserted);
                break;
            }
        }
        EXPECT_EQ(describe(list), c.expected);
    }
}

// Follows the first case of the table one call at a time, so a wrong step shows where it happens
// and not just in the final entry.
TEST(edit_list, hello_world_step_by_step)
{
    edit_list list;
    list.add_replacement(r(0, 6, 0, 11), L"world", r(0, 6, 0, 11));
    EXPECT_EQ(describe(list), std::vector<std::wstring>{L"0:6-0:11 [world]"});
    list.add_insertion(r(0, 11, 0, 12));
    EXPECT_EQ(describe(list), std::vector<std::wstring>{L"0:6-0:12 [world]"});
    // Only column 5 lies outside the entry 0:6-0:12, so only the space joins the old text; the "t"
    // was new text and vanishes. The start moves to 5 and the end to 12 - 2 = 10.
    list.add_erasure(r(0, 5, 0, 7), L" t");
    EXPECT_EQ(describe(list), std::vector<std::wstring>{L"0:5-0:10 [ world]"});
    list.clear();
    EXPECT_TRUE(list.entries().empty());
}

TEST(edit_list, a_removed_entry_is_not_joined_again)
{
    edit_list list;
    list.add_insertion(r(0, 0, 0, 3));
    list.add_erasure(r(1, 0, 1, 2), L"ab");
    EXPECT_FALSE(list.remove_entry(r(0, 0, 0, 2))) << "only an exact range";
    // Removal drops the record and leaves the text alone, so the entry at 1:0 keeps its position.
    EXPECT_TRUE(list.remove_entry(r(0, 0, 0, 3)));
    EXPECT_EQ(describe(list), std::vector<std::wstring>{L"1:0-1:0 [ab]"});
    // An insertion at the end of the removed entry's text starts an entry of its own.
    list.add_insertion(r(0, 3, 0, 4));
    EXPECT_EQ(describe(list), (std::vector<std::wstring>{L"1:0-1:0 [ab]", L"0:3-0:4 []"}));
}

} // namespace
