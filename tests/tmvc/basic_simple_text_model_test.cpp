/*
 * Exercises the line-based text model: inserts of text or of ready lines, erases, replaces in
 * place, reads and clamping. Most edit tests fill a model, attach a signal_log, make one edit and
 * compare the lines, the range and the signals; the log comes after the fill so that its entries
 * belong to the edit under test. Small cases are tables with their results written out, while
 * large inserts are checked against a second model that is given the same text split in one go. In
 * the tables, an edit that leaves the text as it was emits no signal.
 */
#include "tmvc/basic_simple_text_model.h"

#include "text_model_test_util.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tmvc {
namespace {

using test::fill;
using test::lines_of;
using test::model;

// Records every signal of a model with its range and the text at that moment.
struct signal_log {
    // The slots keep the address of this log and reach the model by reference, so a log must not
    // be moved once built. The tests declare it after its model, so it is destroyed first and
    // disconnects while the model still exists.
    explicit signal_log(model& m)
    {
        const auto record = [this, &m](const char* name) {
            return [this, &m, name](const range& r) { entries.push_back({name, r, m.text()}); };
        };
        connections.emplace_back(m.before_insert.connect(record("before_insert")));
        connections.emplace_back(m.inserted.connect(record("inserted")));
        connections.emplace_back(m.inserted_late.connect(record("inserted_late")));
        connections.emplace_back(m.before_erase.connect(record("before_erase")));
        connections.emplace_back(m.erased.connect(record("erased")));
        connections.emplace_back(m.erased_late.connect(record("erased_late")));
        connections.emplace_back(m.before_replace.connect(record("before_replace")));
        connections.emplace_back(m.replaced.connect(record("replaced")));
    }

    struct entry {
        std::string name;
        range r;
        std::wstring text;
    };
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& e : entries)
            result.push_back(e.name);
        return result;
    }

    std::vector<entry> entries;
    // Each scoped_connection disconnects when destroyed. Declared after entries, this member is
    // destroyed before it, so no slot can write to a vector that is already gone.
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST(basic_simple_text_model, new_model_holds_one_empty_line)
{
    model m;
    // An empty text is one empty line, not an empty list, so position {0, 0} exists from the
    // start. A clear ends in the same state.
    EXPECT_EQ(lines_of(m), std::vector<std::wstring>{L""});
    EXPECT_EQ(m.text(), L"");
    EXPECT_EQ(m.end_position(), (position{0, 0}));
}

struct insert_case {
    const char* name;
    std::vector<std::wstring> lines;
    position at;
    std::wstring text;
    std::vector<std::wstring> expected_lines;
    // Starts at the clamped position and ends where the inserted text ends. "12\n34\n56" at {0, 1}
    // has two breaks and a last piece of two units, so its end is {2, 2}; without a break the end
    // column is the start column plus the units kept.
    range expected_range;
    // False both for an empty text and for one of which nothing is left once carriage returns are
    // dropped, such as "\r\r".
    bool emits;
};

TEST(basic_simple_text_model, insert_splits_lines_and_reports_the_range)
{
    // Some literals are written in two pieces because a hex escape takes in every hex digit that
    // follows it, and b is one: "\x2029b" would be read as a single, different escape. The pieces
    // are joined only after the escape has been read.
    const std::vector<insert_case> cases = {
        {"empty text", {L"abc"}, {0, 1}, L"", {L"abc"}, {{0, 1}, {0, 1}}, false},
        {"crlf breaks once", {L""}, {0, 0}, L"a\r\nb", {L"a", L"b"}, {{0, 0}, {1, 1}}, true},
        {"lone cr is dropped", {L""}, {0, 0}, L"a\rb", {L"ab"}, {{0, 0}, {0, 2}}, true},
        {"only carriage returns", {L"ab"}, {0, 1}, L"\r\r", {L"ab"}, {{0, 1}, {0, 1}}, false},
        {"paragraph separator breaks",
         {L""},
         {0, 0},
         L"a\x2029"
         L"b",
         {L"a", L"b"},
         {{0, 0}, {1, 1}},
         true},
        {"line separator does not break",
         {L""},
         {0, 0},
         L"a\x2028"
         L"b",
         {L"a\x2028"
          L"b"},
         {{0, 0}, {0, 3}},
         true},
        {"text ending in a break", {L"abcd"}, {0, 2}, L"x\n", {L"abx", L"cd"}, {{0, 2}, {1, 0}}, true},
        {"inside one line", {L"abcd"}, {0, 2}, L"xy", {L"abxycd"}, {{0, 2}, {0, 4}}, true},
        {"several lines in the middle",
         {L"ab", L"cd"},
         {0, 1},
         L"12\n34\n56",
         {L"a12", L"34", L"56b", L"cd"},
         {{0, 1}, {2, 2}},
         true},
        {"breaks only", {L"ab", L"cd"}, {1, 1}, L"\n\n", {L"ab", L"c", L"", L"d"}, {{1, 1}, {3, 0}}, true},
        {"at the end of the text", {L"ab", L"cd"}, {1, 2}, L"!", {L"ab", L"cd!"}, {{1, 2}, {1, 3}}, true},
        {"column past the line is clamped", {L"ab", L"cd"}, {0, 99}, L"X", {L"abX", L"cd"}, {{0, 2}, {0, 3}}, true},
        {"line past the text is clamped", {L"ab"}, {5, 9}, L"X\nY", {L"abX", L"Y"}, {{0, 2}, {1, 1}}, true},
    };
    // The same text spliced in as ready lines (a decoded file) must land and
    // signal exactly as the text does.
    for (const bool as_lines : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(as_lines ? "as lines" : "as text");
            model m;
            fill(m, c.lines);
            signal_log log(m);
            // Both routes have to agree also where nothing is inserted: an empty text and carriage
            // returns alone give an empty range and no signal either way.
            const range r = as_lines ? m.insert_lines(c.at, split_lines(c.text.data(), c.text.data() + c.text.size()))
                                     : m.insert(c.at, c.text);
            EXPECT_EQ(lines_of(m), c.expected_lines);
            EXPECT_EQ(r, c.expected_range);
            if (c.emits) {
                // An ASSERT rather than an EXPECT, since the entries are indexed below and a
                // missing signal would mean reading past the end of the vector.
                ASSERT_EQ(log.names(), (std::vector<std::string>{"before_insert", "inserted", "inserted_late"}));
                EXPECT_EQ(log.entries[0].text, test::join(c.lines)) << "before_insert sees the old text";
                for (const auto& e : log.entries) {
                    EXPECT_EQ(e.r, c.expected_range);
                }
                EXPECT_EQ(log.entries[1].text, test::join(c.expected_lines));
                // What an undo step records of the insert, found from the text.
                EXPECT_EQ(model::chars_as_inserted(c.text.data(), c.text.data() + c.text.size()), m.chars_of_range(r));
            } else {
                EXPECT_TRUE(log.entries.empty());
            }
        }
}

// A text of many megabytes is split on threads while its copy for the undo
// step is made and the line list grows: it must land as a small text does,
// whether its copy is filtered (carriage returns, paragraph separators) or
// made by threads as it stands.
TEST(basic_simple_text_model, a_large_insert_lands_and_records_as_a_small_one)
{
    const std::vector<std::vector<std::wstring>> befores = {{L"abc", L"def"}, {L""}};
    // The first piece needs filtering: it reads as the lines "line", "" and "xy", with two
    // carriage returns dropped and the paragraph separator taken as a break. The second has only
    // line feeds and can be recorded as it stands.
    for (const std::wstring piece : {L"line\r\n\x2029x\ry\n", L"line\nxy\n"}) {
        std::wstring text;
        // Whole pieces are added until the threading threshold is passed, so the text ends in a
        // break and what followed the insert position ends up on a line of its own.
        while (text.size() < detail::units_split_on_threads + 100)
            text += piece;
        for (const auto& before : befores)
            for (const bool recorded : {true, false}) {
                SCOPED_TRACE(recorded ? "recorded" : "not recorded");
                SCOPED_TRACE(model::inserted_as_is(text.data(), text.data() + text.size()) ? "as is" : "filtered");
                SCOPED_TRACE(test::join(before));
                model large;
                fill(large, before);
                signal_log log(large);
                basic_chars<wchar_t> chars;
                // In the model with one empty line, {0, 1} is past the end of the line and is
                // clamped to {0, 0}, so the recorded and the plain insert are checked for clamping
                // too.
                const range r = recorded ? large.insert_recorded({0, 1}, text.data(), text.data() + text.size(), chars)
                                         : large.insert({0, 1}, text);
                model small;
                fill(small, before);
                // The reference result comes from a split done in one go, so it does not depend on
                // how a threaded split cuts the text.
                const range expected =
                    small.insert_lines({0, 1}, detail::split_lines_in_one_go(text.data(), text.data() + text.size()));
                EXPECT_EQ(r, expected);
                // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would try to print both
                // texts, which are very long here.
                EXPECT_TRUE(large.text() == small.text());
                EXPECT_EQ(log.names(), (std::vector<std::string>{"before_insert", "inserted", "inserted_late"}));
                EXPECT_EQ(log.entries[0].text, test::join(before)) << "before_insert sees the old text";
                if (recorded) {
                    EXPECT_TRUE(std::wstring(chars.begin(), chars.end()) == small.text_of_range(expected));
                }
            }
    }
}

// A large text goes into the line list by threads, each writing its lines
// straight into their places: wherever it goes (the first line, a line in
// the middle, the end, a text that has to grow its list, a list with room
// left by an erase), it must land as the plain split would put it. A text
// whose only line-breaking units are carriage returns goes into one line.
TEST(basic_simple_text_model, a_large_insert_lands_wherever_it_goes)
{
    // Hides the insert_case of the enclosing namespace within this test. It lists no expected
    // lines, as the small model supplies them.
    struct insert_case {
        const char* name;
        std::vector<std::wstring> before;
        position at;
        bool room_left = false; // a large text inserted and erased first
    };
    const std::vector<insert_case> cases = {
        {"into the first line", {L"abc", L"def", L"ghi"}, {0, 1}},
        {"into a middle line", {L"abc", L"def", L"ghi"}, {1, 2}},
        {"at the end", {L"abc", L"def", L"ghi"}, {2, 3}},
        {"at the start of a line", {L"abc", L"", L"ghi"}, {1, 0}},
        {"into a list with room", {L"abc", L"def", L"ghi"}, {1, 1}, true},
    };
    for (const std::wstring& piece : {std::wstring(L"line\r\n\x2029x\ry\n"), std::wstring(L"ab\rc")}) {
        std::wstring text;
        while (text.size() < detail::units_split_on_threads + 100)
            text += piece;
        // Makes the last inserted line non-empty, so the rest of the split line must be joined
        // behind it: with the first piece, an insert at {1, 2} of "def" ends in the line "endf".
        text += L"end";
        const bool breaks = piece.find(L'\n') != std::wstring::npos;
        // Without a break the text goes into one line wherever it goes.
        for (const auto& c : breaks ? cases : std::vector<insert_case>{cases[1]}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(breaks ? "with breaks" : "carriage returns only");
            model large;
            fill(large, c.before);
            if (c.room_left) {
                // insert returns the range it filled, and erasing just that range restores the old
                // lines, which the assertion below confirms before the real insert starts.
                large.erase(large.insert({0, 0}, text));
                ASSERT_EQ(lines_of(large), c.before);
            }
            // The signals and, before the insert, the text they see (after it
            // the text is millions of units: not copied three times more).
            std::vector<std::pair<std::string, range>> heard;
            std::wstring seen;
            // Connected after the fill and the trial insert and erase, so heard holds only the
            // signals of the insert under test. The connections are declared after heard and seen,
            // which their slots write to, and therefore end before them.
            const boost::signals2::scoped_connection before = large.before_insert.connect([&](const range& r) {
                heard.emplace_back("before_insert", r);
                seen = large.text();
            });
            const boost::signals2::scoped_connection inserted =
                large.inserted.connect([&](const range& r) { heard.emplace_back("inserted", r); });
            const boost::signals2::scoped_connection late =
                large.inserted_late.connect([&](const range& r) { heard.emplace_back("inserted_late", r); });
            basic_chars<wchar_t> chars;
            const range r = large.insert_recorded(c.at, text.data(), text.data() + text.size(), chars);
            model small;
            fill(small, c.before);
            const range expected =
                small.insert_lines(c.at, detail::split_lines_in_one_go(text.data(), text.data() + text.size()));
            EXPECT_EQ(r, expected);
            EXPECT_EQ(large.line_count(), small.line_count());
            EXPECT_TRUE(large.text() == small.text());
            EXPECT_TRUE(std::wstring(chars.begin(), chars.end()) == small.text_of_range(expected));
            EXPECT_EQ(heard,
                      (std::vector<std::pair<std::string, range>>{
                          {"before_insert", expected}, {"inserted", expected}, {"inserted_late", expected}}));
            EXPECT_EQ(seen, test::join(c.before)) << "before_insert sees the old text";
        }
    }
}

// Erasing hundreds of thousands of lines: the lines around the erased range
// are joined and kept as a small erase keeps them.
TEST(basic_simple_text_model, a_large_erase_joins_the_lines_around_it)
{
    const std::size_t count = detail::lines_split_on_threads + 10;
    std::vector<std::wstring> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(L"line " + std::to_wstring(i));
    model m;
    fill(m, lines);
    signal_log log(m);
    const range r{{1, 2}, {count - 2, 6}};
    m.erase(r);
    EXPECT_EQ(lines_of(m), (std::vector<std::wstring>{lines[0], L"li" + lines[count - 2].substr(6), lines[count - 1]}));
    EXPECT_EQ(log.names(), (std::vector<std::string>{"before_erase", "erased", "erased_late"}));
    EXPECT_EQ(log.entries[0].r, r);
    // The whole text, as Select All + Delete erases it.
    m.erase({{0, 0}, m.end_position()});
    EXPECT_EQ(lines_of(m), std::vector<std::wstring>{L""});
}

// A range of many megabytes is copied for an undo step by threads, each into
// its own part: each part must start and end where it should wherever its
// cut falls (inside a line, on a break, at a line's start, inside a line
// longer than a part, among empty lines). The ranges start one unit further
// and end one unit further each time, so that over a period of the text
// every cut falls on every kind of place. (`range_holds` compares in place.)
TEST(basic_simple_text_model, a_large_range_is_copied_as_it_reads)
{
    struct text_case {
        const char* name;
        std::vector<std::wstring> lines;
        // The number of shifted ranges to try. Nine units and their break make ten, so ten shifts
        // go once through every place in a short line.
        std::size_t period;
    };
    const std::size_t large = detail::units_split_on_threads * 2;
    std::vector<text_case> cases = {
        {"short lines", std::vector<std::wstring>(large / 10, L"abcdefghi"), 10},
        {"long lines among empty ones",
         {L"xy", std::wstring(large / 3, L'a'), L"", L"", std::wstring(large / 2, L'b'), L"c", L""},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model m;
        fill(m, c.lines);
        const position end = m.end_position();
        for (std::size_t shift = 0; shift < c.period; ++shift) {
            SCOPED_TRACE(shift);
            // Both ends move together, so with the short lines the length stays the same while the
            // places of the cuts change. In the other case the end is on line "c": shift 2 is
            // clamped there to column 1, while in "xy" it starts right on the break.
            const range r{{0, shift}, {end.line - 1, shift}};
            const basic_chars<wchar_t> chars = m.chars_of_range(r);
            EXPECT_TRUE(m.range_holds(r, chars.data(), chars.data() + chars.size()));
        }
    }
}

TEST(basic_simple_text_model, insert_of_a_vector_behaves_like_a_string)
{
    model m;
    const std::vector<wchar_t> chars = {L'a', L'\r', L'\n', L'b'};
    // A vector has no terminating zero, so the length can come only from the two pointers.
    EXPECT_EQ(m.insert({0, 0}, chars.data(), chars.data() + chars.size()), (range{{0, 0}, {1, 1}}));
    EXPECT_EQ(lines_of(m), (std::vector<std::wstring>{L"a", L"b"}));
}

TEST(basic_simple_text_model, text_taken_from_the_model_itself_is_inserted_as_it_was)
{
    model m;
    fill(m, {L"abcdef", L"xy"});
    const auto& first = m.line(0);
    // The pointers lead into the line being changed, whose units the insert shifts or moves to
    // another block. The result has to be as if "abcd" had been copied first: "ab" + "abcd" +
    // "cdef".
    m.insert({0, 2}, first.begin(), first.begin() + 4);
    EXPECT_EQ(lines_of(m), (std::vector<std::wstring>{L"ababcdcdef", L"xy"}));
    const auto& second = m.line(1);
    // Here the source is another line than the one inserted into, and it must come out unchanged
    // itself.
    m.insert({0, 0}, second.begin(), second.end());
    EXPECT_EQ(lines_of(m), (std::vector<std::wstring>{L"xyababcdcdef", L"xy"}));
}

TEST(basic_simple_text_model, no_lines_insert_nothing)
{
    model m;
    fill(m, {L"ab"});
    signal_log log(m);
    // An empty list has no first or last line to join to the text around it. The answer is the
    // empty range at the position, as for an empty text.
    EXPECT_EQ(m.insert_lines({0, 1}, {}), (range{{0, 1}, {0, 1}}));
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(lines_of(m), std::vector<std::wstring>{L"ab"});
}

TEST(basic_simple_text_model, insert_into_lines_emits_only_before_insert)
{
    model m;
    signal_log log(m);
    // Not the mirror image of erase_from_lines: this one still emits before_insert ahead of the
    // change, while that one emits no signal at all.
    m.insert_into_lines({0, 0}, L"ab\ncd");
    EXPECT_EQ(log.names(), std::vector<std::string>{"before_insert"});
    EXPECT_EQ(lines_of(m), (std::vector<std::wstring>{L"ab", L"cd"}));
}

TEST(basic_simple_text_model, columns_count_utf16_code_units)
{
    model m;
    // U+1F600 takes two UTF-16 units, so the text has four columns: a at 0, the pair at 1 and 2,
    // and b at 3. A column can therefore fall between the halves of a pair.
    const range r = m.insert({0, 0}, utf::from_utf16(u"a\U0001F600b"));
    EXPECT_EQ(r, (range{{0, 0}, {0, 4}}));
    EXPECT_EQ(m.line_length(0), 4u);
    EXPECT_EQ(m.text_of_range({{0, 1}, {0, 3}}), utf::from_utf16(u"\U0001F600"));
}

struct erase_case {
    const char* name;
    std::vector<std::wstring> lines;
    range erased;
    std::vector<std::wstring> expected_lines;
    // The erased range after clamping, which can differ from the one asked for: {{0, 1}, {9, 9}}
    // on "ab" and "cd" is signalled as {{0, 1}, {1, 2}}.
    std::optional<range> signalled; // none: nothing emitted
};

TEST(basic_simple_text_model, erase_joins_lines_and_signals_the_old_positions)
{
    // A reversed range is not turned round, it erases nothing. A range entirely past the text has
    // both ends clamped to the end of the text, so it is empty as well.
    const std::vector<erase_case> cases = {
        {"across three lines", {L"abcd", L"ef", L"gh"}, {{0, 3}, {2, 1}}, {L"abch"}, range{{0, 3}, {2, 1}}},
        {"inside one line", {L"abcd"}, {{0, 1}, {0, 3}}, {L"ad"}, range{{0, 1}, {0, 3}}},
        {"a line break", {L"abcd", L"ef"}, {{0, 4}, {1, 0}}, {L"abcdef"}, range{{0, 4}, {1, 0}}},
        {"whole lines", {L"a", L"b", L"c"}, {{1, 0}, {2, 0}}, {L"a", L"c"}, range{{1, 0}, {2, 0}}},
        {"empty range", {L"abcd"}, {{0, 1}, {0, 1}}, {L"abcd"}, std::nullopt},
        {"end past the text is clamped", {L"ab", L"cd"}, {{0, 1}, {9, 9}}, {L"a"}, range{{0, 1}, {1, 2}}},
        {"column past the line is clamped", {L"ab", L"cd"}, {{0, 1}, {0, 7}}, {L"a", L"cd"}, range{{0, 1}, {0, 2}}},
        {"range entirely past the text", {L"ab"}, {{3, 0}, {4, 0}}, {L"ab"}, std::nullopt},
        {"reversed range", {L"abcd"}, {{0, 3}, {0, 1}}, {L"abcd"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model m;
        fill(m, c.lines);
        signal_log log(m);
        m.erase(c.erased);
        EXPECT_EQ(lines_of(m), c.expected_lines);
        if (c.signalled) {
            ASSERT_EQ(log.names(), (std::vector<std::string>{"before_erase", "erased", "erased_late"}));
            EXPECT_EQ(log.entries[0].text, test::join(c.lines)) << "before_erase sees the old text";
            EXPECT_EQ(log.entries[1].text, test::join(c.expected_lines));
            for (const auto& e : log.entries) {
                EXPECT_EQ(e.r, *c.signalled);
            }
        } else {
            EXPECT_TRUE(log.entries.empty());
        }
    }
}

TEST(basic_simple_text_model, erase_from_lines_emits_nothing)
{
    model m;
    fill(m, {L"ab", L"cd"});
    signal_log log(m);
    m.erase_from_lines({{0, 1}, {1, 1}});
    EXPECT_EQ(lines_of(m), std::vector<std::wstring>{L"ad"});
    EXPECT_TRUE(log.entries.empty());
}

struct replace_case {
    const char* name;
    std::vector<std::wstring> lines;
    position at;
    std::wstring text;
    std::vector<std::wstring> expected_lines;
    range expected; // empty: nothing emitted
};

TEST(basic_simple_text_model, replace_changes_units_in_place_and_signals_around_it)
{
    const std::wstring pair = utf::from_utf16(u"\U0001F600");
    // A replace keeps the length of every line. "XYZ" at column 1 of "ab" is cut to "X" because
    // only one unit is left there. A text with a line break or a carriage return is refused whole:
    // for "x\n" not even the x is written. Position {5, 0} is clamped to the end of the text,
    // where no unit is left to replace.
    const std::vector<replace_case> cases = {
        {"one unit", {L"abc", L"d"}, {0, 1}, L"X", {L"aXc", L"d"}, {{0, 1}, {0, 2}}},
        {"a surrogate pair over two units", {L"abcd"}, {0, 1}, pair, {L"a" + pair + L"d"}, {{0, 1}, {0, 3}}},
        {"cut at the line's end", {L"ab", L"cd"}, {0, 1}, L"XYZ", {L"aX", L"cd"}, {{0, 1}, {0, 2}}},
        {"at the line's end nothing", {L"ab"}, {0, 2}, L"X", {L"ab"}, {{0, 2}, {0, 2}}},
        {"an empty text nothing", {L"ab"}, {0, 0}, L"", {L"ab"}, {{0, 0}, {0, 0}}},
        {"a line break nothing", {L"abc"}, {0, 0}, L"x\n", {L"abc"}, {{0, 0}, {0, 0}}},
        {"a carriage return nothing", {L"abc"}, {0, 0}, L"\r", {L"abc"}, {{0, 0}, {0, 0}}},
        {"a position past the text is clamped", {L"ab"}, {5, 0}, L"X", {L"ab"}, {{0, 2}, {0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model m;
        fill(m, c.lines);
        signal_log log(m);
        EXPECT_EQ(m.replace(c.at, c.text), c.expected);
        EXPECT_EQ(lines_of(m), c.expected_lines);
        if (c.expected.empty()) {
            EXPECT_TRUE(log.entries.empty());
            continue;
        }
        // Unlike an insert or an erase, a replace has only two signals and no late one.
        ASSERT_EQ(log.names(), (std::vector<std::string>{"before_replace", "replaced"}));
        EXPECT_EQ(log.entries[0].text, test::join(c.lines)) << "before_replace sees the old text";
        EXPECT_EQ(log.entries[1].text, test::join(c.expected_lines));
        // One range serves both signals, since no position moves when units are changed in place.
        for (const auto& e : log.entries) {
            EXPECT_EQ(e.r, c.expected);
        }
    }
}

struct read_case {
    const char* name;
    std::vector<std::wstring> lines;
    range read;
    std::wstring expected;
};

TEST(basic_simple_text_model, text_of_range_gives_breaks_as_line_feeds)
{
    // A break is read only when the range crosses it: on "ab" and "cd", ending at {1, 0} gives
    // "ab\n", while a range that ends at the last column of a line stops before its break. The
    // start {0, 5} is clamped to {0, 2}, so that read begins with the break itself.
    const std::vector<read_case> cases = {
        {"only the break", {L"abcd", L"ef"}, {{0, 4}, {1, 0}}, L"\n"},
        {"a line without its break", {L"abcd", L"ef"}, {{0, 0}, {0, 4}}, L"abcd"},
        {"across an empty line", {L"ab", L"", L"cd"}, {{0, 1}, {2, 1}}, L"b\n\nc"},
        {"to the start of the next line", {L"ab", L"cd"}, {{0, 0}, {1, 0}}, L"ab\n"},
        {"empty range", {L"ab"}, {{0, 1}, {0, 1}}, L""},
        {"end past the text is clamped", {L"ab", L"cd"}, {{1, 1}, {7, 7}}, L"d"},
        {"column past the line is clamped", {L"ab", L"cd"}, {{0, 5}, {1, 1}}, L"\nc"},
        {"reversed range reads nothing", {L"ab", L"cd"}, {{1, 1}, {0, 0}}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model m;
        fill(m, c.lines);
        EXPECT_EQ(m.text_of_range(c.read), c.expected);
        // The unqualified call is the free function that takes the model. It, the member and
        // chars_of_range have to give the same units.
        EXPECT_EQ(text_of_range(m, c.read), c.expected);
        const auto chars = m.chars_of_range(c.read);
        EXPECT_EQ(std::wstring(chars.begin(), chars.end()), c.expected);

        // The same compared in place: the text itself holds, and no text one
        // unit longer, shorter or different does.
        const auto holds = [&](const std::wstring& text) {
            return m.range_holds(c.read, text.data(), text.data() + text.size());
        };
        EXPECT_TRUE(holds(c.expected));
        EXPECT_FALSE(holds(c.expected + L"x"));
        EXPECT_FALSE(holds(L"\n" + c.expected));
        // An empty text has nothing to shorten or change: substr(1) would throw on it, and back()
        // needs at least one unit.
        if (!c.expected.empty()) {
            EXPECT_FALSE(holds(c.expected.substr(1)));
            EXPECT_FALSE(holds(c.expected.substr(0, c.expected.size() - 1)));
            std::wstring changed = c.expected;
            // Puts in a unit that surely differs, a letter for a break or a break for anything
            // else, so a mismatch in the very last unit must be noticed on breaks too.
            changed.back() = changed.back() == L'\n' ? L'x' : L'\n';
            EXPECT_FALSE(holds(changed));
        }
    }
}

TEST(basic_simple_text_model, whole_text_has_no_break_after_the_last_line)
{
    model m;
    EXPECT_EQ(m.text(), L"");
    fill(m, {L"a", L""});
    // Breaks stand between lines, not after them, so a text that ends in "\n" has an empty last
    // line and counts two lines.
    EXPECT_EQ(m.text(), L"a\n");
    EXPECT_EQ(m.line_count(), 2u);
}

TEST(basic_simple_text_model, clear_emits_nothing_on_an_empty_text)
{
    model m;
    signal_log log(m);
    m.clear();
    EXPECT_TRUE(log.entries.empty());

    m.insert({0, 0}, L"x");
    // Drops the signals of the insert; otherwise names() would begin with them and the comparison
    // below would fail.
    log.entries.clear();
    m.clear();
    ASSERT_EQ(log.names(), (std::vector<std::string>{"before_erase", "erased", "erased_late"}));
    EXPECT_EQ(log.entries[1].r, (range{{0, 0}, {0, 1}}));
    EXPECT_EQ(lines_of(m), std::vector<std::wstring>{L""});
}

TEST(basic_simple_text_model, char_at_outside_the_text_throws)
{
    model m;
    fill(m, {L"ab", L"c"});
    EXPECT_EQ(m.char_at(1, 0), L'c');
    // Column 2 of "ab" is a valid position but holds no unit. The break behind it is not handed
    // out as a line feed, even though another line follows.
    EXPECT_THROW(m.char_at(0, 2), std::out_of_range);
    EXPECT_THROW(m.char_at(2, 0), std::out_of_range);
    EXPECT_THROW(m.line_length(2), std::out_of_range);
}

TEST(basic_simple_text_model, clamp_keeps_positions_inside_the_text)
{
    model m;
    fill(m, {L"ab", L"cde"});
    EXPECT_EQ(m.clamp(position{0, 9}), (position{0, 2}));
    // A line past the text goes to the very end of the text, whatever the column: {4, 0} becomes
    // {1, 3}, not {1, 0}. A column that is too large stays on its own line instead of running on
    // into the next.
    EXPECT_EQ(m.clamp(position{4, 0}), (position{1, 3}));
    EXPECT_EQ(m.clamp(position{1, 1}), (position{1, 1}));
    // The column behind the last unit counts as inside, since text can be inserted there: 3 is
    // allowed in "cde" but not in "ab".
    EXPECT_TRUE(m.contains({1, 3}));
    EXPECT_FALSE(m.contains({0, 3}));
    // A reversed range collapses to its start instead of being swapped, in line with reversed
    // ranges erasing and reading nothing.
    EXPECT_EQ(m.clamp(range{{1, 1}, {0, 0}}), (range{{1, 1}, {1, 1}}));
}

} // namespace
} // namespace tmvc
