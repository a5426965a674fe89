#include "tmvc/basic_line_splitter.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace tmvc {
namespace {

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
        for (std::size_t piece = 1; piece <= c.text.size(); ++piece)
            EXPECT_EQ(split_in_pieces(c.text, piece), c.lines) << "pieces of " << piece;
    }
}

TEST(basic_line_splitter, every_line_is_allocated_at_its_final_size)
{
    const std::wstring text = L"abc\r\ndefgh\nxyz";
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
        SCOPED_TRACE(piece);
        basic_line_splitter<wchar_t> splitter;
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

TEST(basic_line_splitter, a_finished_splitter_starts_a_new_text)
{
    basic_line_splitter<wchar_t> splitter;
    const std::wstring first = L"a\r\nb";
    splitter.append(first.data(), first.data() + first.size());
    EXPECT_TRUE(splitter.first_break_is_crlf());
    EXPECT_EQ(texts_of(splitter.finish()), (std::vector<std::wstring>{L"a", L"b"}));
    // The new text's first break is its own, also where the old text ended in "\r".
    const std::wstring second = L"c\r";
    splitter.append(second.data(), second.data() + second.size());
    EXPECT_FALSE(splitter.first_break_is_crlf());
    EXPECT_EQ(texts_of(splitter.finish()), std::vector<std::wstring>{L"c"});
    const std::wstring third = L"\nd";
    splitter.append(third.data(), third.data() + third.size());
    EXPECT_FALSE(splitter.first_break_is_crlf());
    EXPECT_EQ(texts_of(splitter.finish()), (std::vector<std::wstring>{L"", L"d"}));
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
        for (std::size_t piece = 1; piece <= std::max<std::size_t>(c.text.size(), 1); ++piece) {
            basic_line_splitter<wchar_t> splitter;
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                splitter.append(c.text.data() + at, c.text.data() + std::min(c.text.size(), at + piece));
            EXPECT_EQ(splitter.first_break_is_crlf(), c.crlf) << "pieces of " << piece;
        }
    }
}

} // namespace
} // namespace tmvc
