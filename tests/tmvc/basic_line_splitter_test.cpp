/*
 * Feeds texts to a splitter in pieces of every size from one unit to the whole text and checks
 * that the lines and the kind of the first break don't depend on the cuts. What is at stake is the
 * state carried from one append() to the next: an unfinished line, a "\r" that may belong to a
 * following "\n", and the first break seen. finish() hands over the lines and leaves the splitter
 * ready for another text, so the break is asked for before it. Texts too large for tables of
 * expected lines are compared with a split in one go instead.
 */
#include "tmvc/basic_line_splitter.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tmvc {
namespace {

// Copies the units out, so that a failed comparison with the expected strings can print both
// sides.
std::vector<std::wstring> texts_of(const std::vector<basic_line<wchar_t>>& lines)
{
    std::vector<std::wstring> result;
    for (const auto& line : lines)
        result.emplace_back(line.begin(), line.end());
    return result;
}

// The lines of `text` fed to a splitter in pieces of `piece` units.
std::vector<std::wstring> split_in_pieces(const std::wstring& text, std::size_t piece)
{
    basic_line_splitter<wchar_t> splitter;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        // The last piece is shorter when `piece` doesn't divide the text: 8 units in pieces of 3
        // go in as 3, 3 and 2.
        const std::size_t n = std::min(piece, text.size() - at);
        splitter.append(text.data() + at, text.data() + at + n);
    }
    return texts_of(splitter.finish());
}

// Where a piece ends must not matter: a break, a carriage return or a
// surrogate pair that falls on a piece boundary gives the same lines as the
// text in one piece.
TEST(basic_line_splitter, lines_are_the_same_whatever_the_pieces)
{
    struct split_case {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> lines;
    };
    // A break separates lines rather than ending them, so n breaks give n + 1 lines: "ab\n" has an
    // empty second line, and even the empty text has one line. A "\r" is no break in this mode,
    // which is why "a\rb\r\r\nc" gives just "ab" and "c".
    const std::vector<split_case> cases = {
        {"empty text", L"", {L""}},
        {"no break", L"abc", {L"abc"}},
        {"final break", L"ab\n", {L"ab", L""}},
        {"only a break", L"\n", {L"", L""}},
        {"lf", L"ab\ncd\n\nef", {L"ab", L"cd", L"", L"ef"}},
        {"crlf", L"ab\r\ncd\r\n", {L"ab", L"cd", L""}},
        {"lone cr is dropped", L"ab\rcd\r", {L"abcd"}},
        {"only carriage returns", L"\r\r\r", {L""}},
        {"cr in front of the break and inside the line", L"a\rb\r\r\nc", {L"ab", L"c"}},
        {"paragraph separator breaks, line separator does not",
         utf::from_utf16(u"a\u2029b\u2028c"),
         {L"a", utf::from_utf16(u"b\u2028c")}},
        {"surrogate pairs stay whole",
         utf::from_utf16(u"\U0001F600x\n\U0001F601"),
         {utf::from_utf16(u"\U0001F600x"), utf::from_utf16(u"\U0001F601")}},
        {"a long line over many pieces",
         std::wstring(40, L'x') + L"\r\n" + std::wstring(25, L'y'),
         {std::wstring(40, L'x'), std::wstring(25, L'y')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts_of(split_lines(c.text.data(), c.text.data() + c.text.size())), c.lines);
        // Pieces of 3 cut "ab\r\ncd\r\n" into "ab\r", "\ncd" and "\r\n", so the first break is
        // split and the second is whole. The empty text has no piece size to try; for it, only the
        // call above counts.
        for (std::size_t piece = 1; piece <= c.text.size(); ++piece)
            EXPECT_EQ(split_in_pieces(c.text, piece), c.lines) << "pieces of " << piece;
    }
}

// A text of many megabytes is split by threads, in parts cut after breaks:
// the lines must be those of the text split in one go, whatever stands
// around the cuts.
TEST(basic_line_splitter, a_large_text_split_in_parts_gives_the_lines_of_one_go)
{
    // Appends whole patterns until `units` is reached, so the text may run over by up to one unit
    // less than a pattern: 10 units repeated for 25 give 30. The extra room reserved covers that
    // overrun without a reallocation.
    const auto repeated = [](std::u16string_view pattern, std::size_t units) {
        std::u16string text;
        text.reserve(units + pattern.size());
        while (text.size() < units)
            text += pattern;
        return text;
    };
    // Three times the threshold keeps each case well above it, so that none falls back to the path
    // it is compared with.
    const std::size_t large = detail::units_split_on_threads * 3;
    std::u16string long_line(100000, u'y');
    long_line += u"\r\n";
    // Leaves a first line of large - 3 units and a last one of 2, so the only place to cut after a
    // break lies almost at the end.
    std::u16string break_near_the_end(large, u'x');
    break_near_the_end[large - 3] = u'\n';
    struct split_case {
        const char* name;
        // With char16_t the emoji below is a surrogate pair on every platform, whatever the width
        // of wchar_t.
        std::u16string text;
    };
    const std::vector<split_case> cases = {
        {"short lines", repeated(u"line 1234\n", large)},
        {"every kind of break", repeated(u"ab\r\ncd\ref\u2029gh\u2028ij\n\n\r\r\n\U0001F600\n", large)},
        {"ends with a break", repeated(u"abc\n", large) + u"\n"},
        {"starts with breaks", u"\n\r\n\u2029" + repeated(u"abcdefgh\n", large)},
        {"long lines", repeated(long_line, large)},
        {"no break at all", std::u16string(large, u'z')},
        {"one break near the end", break_near_the_end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* first = c.text.data();
        const char16_t* last = first + c.text.size();
        const auto parts = split_lines(first, last);
        const auto whole = detail::split_lines_in_one_go(first, last);
        // Must stop the test on a mismatch, since the loop indexes both lists by the size of one.
        ASSERT_EQ(parts.size(), whole.size());
        // std::equal with both ends also compares the lengths. The first difference stops the
        // test, and only the line's number is printed, as a line here can be as long as the whole
        // text.
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_TRUE(std::equal(parts[i].begin(), parts[i].end(), whole[i].begin(), whole[i].end())) << "line " << i;
    }
}

// A line gathered from several pieces must end up as tight as one that came whole. Pieces of 4
// give "abc\r", "\ndef", "gh\nx" and "yz", so each of the three lines either spans a cut or has
// its break cut in two, yet no spare capacity may remain.
TEST(basic_line_splitter, every_line_is_allocated_at_its_final_size)
{
    const std::wstring text = L"abc\r\ndefgh\nxyz";
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
        SCOPED_TRACE(piece);
        basic_line_splitter<wchar_t> splitter;
        // Counts lines, not units: two breaks make three lines. Without it the list would grow as
        // lines arrive and its capacity could differ from 3.
        splitter.reserve(3);
        for (std::size_t at = 0; at < text.size(); at += piece)
            splitter.append(text.data() + at, text.data() + std::min(text.size(), at + piece));
        const auto lines = splitter.finish();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines.capacity(), 3u) << "the line list was allocated once";
        for (const auto& line : lines)
            EXPECT_EQ(line.capacity(), line.size());
    }
}

// One splitter takes three texts in turn, so anything that finish() failed to clear would show up
// in the next text's lines or first break.
TEST(basic_line_splitter, a_finished_splitter_starts_a_new_text)
{
    basic_line_splitter<wchar_t> splitter;
    const std::wstring first = L"a\r\nb";
    splitter.append(first.data(), first.data() + first.size());
    EXPECT_TRUE(splitter.first_break_is_crlf());
    EXPECT_EQ(texts_of(splitter.finish()), (std::vector<std::wstring>{L"a", L"b"}));
    // The new text's first break is its own, also where the old text ended in "\r".
    const std::wstring second = L"c\r";
    // Ends in a "\r" on purpose: it is dropped from the line, but the splitter has to wait for the
    // next unit to know whether it starts a "\r\n". If finish() kept it waiting, the "\n" that
    // opens the third text would pass for the end of a "\r\n".
    splitter.append(second.data(), second.data() + second.size());
    EXPECT_FALSE(splitter.first_break_is_crlf());
    EXPECT_EQ(texts_of(splitter.finish()), std::vector<std::wstring>{L"c"});
    const std::wstring third = L"\nd";
    splitter.append(third.data(), third.data() + third.size());
    EXPECT_FALSE(splitter.first_break_is_crlf());
    EXPECT_EQ(texts_of(splitter.finish()), (std::vector<std::wstring>{L"", L"d"}));
}

// A file's text: a lone carriage return ends a line as a line feed does, and
// "\r\n" is one break, wherever the pieces fall; the first break is told
// apart as "\r\n", a lone "\r" or another.
TEST(basic_line_splitter, in_a_file_a_lone_cr_ends_a_line_whatever_the_pieces)
{
    // `none` means that both questions about the first break are answered with false, as after a
    // line feed or a paragraph separator.
    enum class first { none, crlf, cr };
    struct split_case {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> lines;
        first first_break;
    };
    // A "\r" joins only the "\n" right after it: in "a\r\r\nb" the first "\r" ends "a" and the
    // "\r\n" ends an empty line, which makes three lines with a lone "\r" as the first break.
    const std::vector<split_case> cases = {
        {"cr", L"ab\rcd\r", {L"ab", L"cd", L""}, first::cr},
        {"only carriage returns", L"\r\r\r", {L"", L"", L"", L""}, first::cr},
        {"crlf is one break", L"ab\r\ncd", {L"ab", L"cd"}, first::crlf},
        {"crlf as the whole text", L"\r\n", {L"", L""}, first::crlf},
        {"cr before crlf", L"a\r\r\nb", {L"a", L"", L"b"}, first::cr},
        {"crlf then a lone cr", L"a\r\nb\rc\nd", {L"a", L"b", L"c", L"d"}, first::crlf},
        {"lf first", L"a\nb\rc", {L"a", L"b", L"c"}, first::none},
        {"cr then lf then lf", L"a\r\n\nb", {L"a", L"", L"b"}, first::crlf},
        {"paragraph separator first", utf::from_utf16(u"a\u2029b\r"), {L"a", L"b", L""}, first::none},
        {"a long line over many pieces",
         std::wstring(40, L'x') + L"\r" + std::wstring(25, L'y'),
         {std::wstring(40, L'x'), std::wstring(25, L'y')},
         first::cr},
    };
    using splitter_type = basic_line_splitter<wchar_t>;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t piece = 1; piece <= c.text.size(); ++piece) {
            splitter_type splitter(splitter_type::lone_cr::breaks);
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                splitter.append(c.text.data() + at, c.text.data() + std::min(c.text.size(), at + piece));
            // Asked only once all pieces are in: with pieces of one unit, a "\r" can't be told
            // from the start of a "\r\n" until the next piece arrives.
            EXPECT_EQ(splitter.first_break_is_crlf(), c.first_break == first::crlf) << "pieces of " << piece;
            EXPECT_EQ(splitter.first_break_is_cr(), c.first_break == first::cr) << "pieces of " << piece;
            EXPECT_EQ(texts_of(splitter.finish()), c.lines) << "pieces of " << piece;
        }
    }

    // A finished splitter forgets a "\r" that ended the text before.
    splitter_type splitter(splitter_type::lone_cr::breaks);
    // Here the final "\r" is a break, so finish() must add the empty line after it. Were it still
    // remembered, the "\n" of the next text would count as its second half and the empty first
    // line would be lost.
    const std::wstring first_text = L"a\r";
    splitter.append(first_text.data(), first_text.data() + first_text.size());
    EXPECT_EQ(texts_of(splitter.finish()), (std::vector<std::wstring>{L"a", L""}));
    const std::wstring second_text = L"\nb";
    splitter.append(second_text.data(), second_text.data() + second_text.size());
    EXPECT_FALSE(splitter.first_break_is_crlf());
    EXPECT_EQ(texts_of(splitter.finish()), (std::vector<std::wstring>{L"", L"b"}));
}

// A file is written back with the line ends of its first line, so the
// splitter tells how that line ended, wherever the pieces fall.
TEST(basic_line_splitter, tells_whether_the_first_break_is_crlf_whatever_the_pieces)
{
    struct break_case {
        const char* name;
        std::wstring text;
        bool crlf;
    };
    // Only the first break decides, and a "\r" counts only directly before a "\n": in
    // "a\rb\nc\r\n" the first break is the bare "\n", and the later "\r\n" changes nothing.
    const std::vector<break_case> cases = {
        {"empty text", L"", false},
        {"no break", L"abc", false},
        {"a carriage return alone", L"ab\rc", false},
        {"lf", L"ab\ncd", false},
        {"crlf", L"ab\r\ncd", true},
        {"crlf as the whole text", L"\r\n", true},
        {"crlf then lf", L"a\r\nb\nc", true},
        {"lf then crlf", L"a\nb\r\nc", false},
        {"a carriage return earlier in the line", L"a\rb\nc\r\n", false},
        {"paragraph separator first", utf::from_utf16(u"a\r\u2029b\r\n"), false},
        {"crlf after a long line", std::wstring(40, L'x') + L"\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The maximum gives the empty text one round, in which nothing is appended and a fresh
        // splitter must answer false.
        for (std::size_t piece = 1; piece <= std::max<std::size_t>(c.text.size(), 1); ++piece) {
            basic_line_splitter<wchar_t> splitter;
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                splitter.append(c.text.data() + at, c.text.data() + std::min(c.text.size(), at + piece));
            // finish() isn't needed for the answer, which is there as soon as the pieces are in.
            EXPECT_EQ(splitter.first_break_is_crlf(), c.crlf) << "pieces of " << piece;
        }
    }
}

} // namespace
} // namespace tmvc
