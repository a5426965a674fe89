/*
 * Checks the loader that turns a file's UTF-8 bytes into lines of UTF-16 units in one pass, and
 * can report how each line ended. Its results are compared with lines written out by hand and with
 * two slower ways of splitting: the toolkit's model, and a plain loop that follows the rules for
 * files. Malformed bytes must give no result at all. Many inputs are built so that a character or
 * break meets the edge of the decoding buffer or the middle of a large text. The capacity checks
 * hold the loader to one allocation for each line and one for the list.
 */
#include "quobit/text/lines_from_utf8.h"

#include "support/is_valid_utf8.h"
#include "tmvc/basic_simple_text_model.h"
#include "utf/utf16.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using lines = std::vector<std::wstring>;

// Copies unit by unit, so a surrogate pair stays two elements. No result stays no result, which
// keeps a malformed file distinct from an empty one, whose result is one empty line.
std::optional<lines> texts_of(const std::optional<std::vector<tmvc::basic_line<char16_t>>>& decoded)
{
    if (!decoded)
        return std::nullopt;
    lines result;
    for (const auto& line : *decoded)
        result.emplace_back(line.begin(), line.end());
    return result;
}

// What loading a file gave before decoding and splitting became one pass: a
// validity check, the whole text decoded by the toolkit, then split by the
// model.
std::optional<lines> decoded_then_split(const std::string& bytes)
{
    // The check has to come first: the lossy conversion below returns a text and has no way to
    // report malformed bytes.
    if (!support::is_valid_utf8(bytes))
        return std::nullopt;
    tmvc::simple_text_model model;
    model.insert({0, 0}, utf::from_utf8_lossy(bytes));
    lines result;
    for (const auto& line : model.lines())
        result.emplace_back(line.begin(), line.end());
    return result;
}

// Just under the decoding buffer's size in units, so that what follows falls
// on its boundary.
const std::string boundary(16383, 'x');
// With these 16383 units in front, a surrogate pair takes units 16384 and 16385, and so do the two
// characters of a CR LF.
const std::wstring wide_boundary(16383, L'x');

TEST(lines_from_utf8, lines_are_those_of_decoding_the_whole_text_and_splitting_it)
{
    struct load_case {
        const char* name;
        std::string bytes;
        lines expected;
    };
    // No case has a lone CR: the model drops it while the loader ends a line there, so the two
    // ways compared below would differ.
    const std::vector<load_case> cases = {
        {"empty file", "", {L""}},
        {"no final line end", "one\ntwo", {L"one", L"two"}},
        {"final line end", "one\ntwo\n", {L"one", L"two", L""}},
        {"crlf", "one\r\ntwo\r\n", {L"one", L"two", L""}},
        {"paragraph separator ends a line",
         "a\xE2\x80\xA9"
         "b",
         {L"a", L"b"}},
        {"line separator stays in the line",
         "a\xE2\x80\xA8"
         "b",
         {utf::from_utf16(u"a\u2028b")}},
        {"byte-order mark at the start is dropped", "\xEF\xBB\xBFtext\n", {L"text", L""}},
        {"byte-order mark elsewhere is kept", "a\xEF\xBB\xBF", {utf::from_utf16(u"a\uFEFF")}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {L""}},
        {"two- to four-byte characters",
         "caf\xC3\xA9 \xE2\x82\xAC\n\xF0\x9F\x98\x80",
         {utf::from_utf16(u"caf\u00e9 \u20ac"), utf::from_utf16(u"\U0001F600")}},
        {"surrogate pair on the buffer boundary",
         boundary + "\xF0\x9F\x98\x80z\n",
         {wide_boundary + utf::from_utf16(u"\U0001F600z"), L""}},
        {"three-byte character on the buffer boundary",
         boundary + "a\xE2\x82\xAC",
         {wide_boundary + utf::from_utf16(u"a\u20ac")}},
        {"crlf across the buffer boundary", boundary + "\r\nnext", {wide_boundary, L"next"}},
        {"paragraph separator on the buffer boundary", boundary + "\xE2\x80\xA9next", {wide_boundary, L"next"}},
        {"a line over several buffers",
         "start\n" + std::string(40000, 'y') + "\r\nend",
         {L"start", std::wstring(40000, L'y'), L"end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<lines> decoded = texts_of(quobit::text::lines_from_utf8(c.bytes));
        EXPECT_EQ(decoded, c.expected);
        EXPECT_EQ(decoded, decoded_then_split(c.bytes));
    }
}

// Typed or pasted text drops a lone carriage return; a file's lines end there
// (classic Mac files), or saving would join them.
TEST(lines_from_utf8, a_lone_cr_ends_a_line_of_a_file)
{
    struct load_case {
        const char* name;
        std::string bytes;
        lines expected;
    };
    // In "a\r\r\nb" the first CR is followed by another CR, so it is a break of its own; the
    // second forms one break with the LF. That leaves an empty line between "a" and "b".
    const std::vector<load_case> cases = {
        {"cr", "a\rb\r", {L"a", L"b", L""}},
        {"cr before crlf", "a\r\r\nb", {L"a", L"", L"b"}},
        {"mixed", "a\rb\r\nc\nd", {L"a", L"b", L"c", L"d"}},
        {"crlf across the buffer boundary", boundary + "\r\nnext", {wide_boundary, L"next"}},
        {"cr on the buffer boundary", boundary + "\rnext", {wide_boundary, L"next"}},
        {"cr at the end of the buffer and the text", boundary + "\r", {wide_boundary, L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = quobit::text::lines_from_utf8(c.bytes);
        EXPECT_EQ(texts_of(decoded), c.expected);
        // The expectation above does not stop the test, so this has to before the result is
        // dereferenced.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->capacity(), quobit::text::line_list_capacity(decoded->size()))
            << "the line list was allocated once";
    }
}

TEST(lines_from_utf8, tells_how_every_line_ended)
{
    struct end_case {
        const char* name;
        std::string bytes;
        // f "\n", w "\r\n", r a lone "\r", p U+2029.
        std::string expected;
    };
    const std::vector<end_case> cases = {
        {"one line", "abc", ""},
        {"lf", "a\nb", "f"},
        {"crlf", "a\r\nb", "w"},
        {"mixed, crlf first", "a\r\nb\nc", "wf"},
        {"mixed, lf first", "a\nb\r\nc", "fw"},
        {"byte-order mark, then crlf", "\xEF\xBB\xBF\r\n", "w"},
        {"crlf across the buffer boundary", boundary + "\r\nnext", "w"},
        {"cr", "a\rb", "r"},
        {"cr as the whole text", "\r", "r"},
        {"a stray cr in a crlf file", "a\rb\r\nc\r\n", "rww"},
        {"mixed, lf first", "a\nb\rc", "fr"},
        {"cr on the buffer boundary", boundary + "\rnext", "r"},
        {"paragraph separators",
         "a\xE2\x80\xA9\xE2\x80\xA9"
         "b\n",
         "ppf"},
        {"cr then crlf", "\r\r\n", "rw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record starts with three CR breaks so that anything left over from before the call
        // would show: "abc" must leave it empty.
        quobit::text::line_ends got(quobit::text::line_end::cr, 3);
        const auto decoded = quobit::text::lines_from_utf8(c.bytes, &got);
        ASSERT_TRUE(decoded);
        // Breaks stand between lines, so there is always one line more than there are breaks, even
        // for a text that ends in a break.
        ASSERT_EQ(got.size() + 1, decoded->size());
        std::string kinds;
        for (std::size_t i = 0; i < got.size(); ++i)
            kinds += "fwrp"[static_cast<int>(got.at(i))];
        EXPECT_EQ(kinds, c.expected);
    }
}

TEST(lines_from_utf8, every_line_is_allocated_once_at_its_size_and_the_line_list_once_with_room)
{
    // The four breaks give five lines: "a", "bb", three accented letters, an empty line and one of
    // 16384 units.
    const auto decoded =
        quobit::text::lines_from_utf8("a\nbb\xE2\x80\xA9\xC3\xA9\xC3\xA9\xC3\xA9\r\n\n" + boundary + "z");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 5u);
    EXPECT_EQ(decoded->capacity(), quobit::text::line_list_capacity(decoded->size()));
    // The size counts units, not bytes: the accented line takes six bytes but must have room for
    // exactly three units. The empty line must have no room at all.
    for (const auto& line : *decoded)
        EXPECT_EQ(line.capacity(), line.size());
}

TEST(lines_from_utf8, the_line_list_has_room_for_a_quarter_as_many_lines_again)
{
    struct room_case {
        std::size_t lines;
        std::size_t room;
    };
    // The room is a quarter of the lines rounded down, 40001 / 4 = 10000, but at least 1, as for a
    // single line. For 5 lines the capacity may thus be from 6 to 22.
    const std::vector<room_case> cases = {{1, 1}, {5, 1}, {40001, 10000}, {3276800, 819200}};
    for (const auto& c : cases) {
        const std::size_t capacity = quobit::text::line_list_capacity(c.lines);
        EXPECT_GE(capacity, c.lines + c.room) << c.lines;
        // Not much more: the room is address space until used, yet bounded.
        EXPECT_LE(capacity, c.lines + c.room + 16) << c.lines;
    }
}

TEST(lines_from_utf8, bytes_that_are_not_utf8_give_nothing_as_before)
{
    // Among these are sequences cut off by the end of the text, overlong forms, an encoded
    // surrogate and a value above U+10FFFF. The last two go wrong only after 16383 good units.
    const std::vector<std::string> malformed = {
        "caf\xE9",
        "\x80",
        "ok\n\xC3",
        "\xE2\x82",
        "\xC3(",
        "\xC0\xAF",
        "\xE0\x80\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFF",
        "\xEF\xBB",
        boundary + "\xFF",
        boundary + "\xF0\x9F\x98",
    };
    for (const auto& bytes : malformed) {
        // The cases built on boundary are over 16000 bytes long, so only their last four bytes are
        // shown.
        SCOPED_TRACE(bytes.size() > 40 ? bytes.substr(bytes.size() - 4) : bytes);
        // Lines decoded before the bad byte are not handed out either: "ok\n\xC3" has a good first
        // line and still gives nothing.
        EXPECT_EQ(quobit::text::lines_from_utf8(bytes), std::nullopt);
        EXPECT_FALSE(support::is_valid_utf8(bytes));
    }
}

// A file's lines, split as the loader splits them, from its decoded text.
lines split_as_a_file(const std::wstring& text)
{
    // Starting with one line makes an empty text one empty line, and a final break leaves an empty
    // line after it.
    lines result(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // The CR of a CR LF is passed over and the LF that follows ends the line, so the pair
        // counts once. A CR that is the last character has no LF after it and ends a line itself.
        if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        if (c == L'\n' || c == L'\r' || c == L'\x2029')
            result.emplace_back();
        else
            result.back() += c;
    }
    return result;
}

TEST(lines_from_utf8, a_large_text_decoded_in_two_halves_is_one_text)
{
    // Every kind of line end and characters of every length around each line
    // feed, so that the halves meet next to them wherever the middle falls.
    const std::string pattern = "a\xC3\xA9\r\nb\rc\xE2\x80\xA9"
                                "d\xF0\x9F\x98\x80\n\r\ne\xE2\x82\xAC\n";
    // A little over 8 MiB, for the loader to take the text in two halves.
    const std::size_t size = (std::size_t(8) << 20) + 64;
    // The starts are one and five bytes long, so the 24-byte pattern lies four bytes further along
    // in the second text and the middle meets another part of it.
    for (const std::string& start : {std::string("x"), std::string("\xEF\xBB\xBFyz")}) {
        std::string bytes = start;
        // The loop below overshoots the size by less than one pattern, so this room is enough and
        // the text never moves while it grows.
        bytes.reserve(size + pattern.size());
        while (bytes.size() < size)
            bytes += pattern;
        SCOPED_TRACE(start.size());
        quobit::text::line_ends ends;
        const auto decoded = quobit::text::lines_from_utf8(bytes, &ends);
        ASSERT_TRUE(decoded);
        // Only the five-byte start has the byte-order mark. The loader drops its three bytes, but
        // split_as_a_file would keep the character, so it is cut off before the comparison.
        const std::size_t mark = start.size() == 5 ? 3 : 0;
        EXPECT_EQ(texts_of(decoded), split_as_a_file(utf::from_utf8_lossy(std::string_view(bytes).substr(mark))));
        ASSERT_EQ(ends.size() + 1, decoded->size());
        // The first three breaks of the pattern. A wrong kind at the front would mean that the
        // record of the halves was joined in the wrong order.
        EXPECT_EQ(ends.at(0), quobit::text::line_end::crlf);
        EXPECT_EQ(ends.at(1), quobit::text::line_end::cr);
        EXPECT_EQ(ends.at(2), quobit::text::line_end::paragraph);
        EXPECT_EQ(decoded->capacity(), quobit::text::line_list_capacity(decoded->size()));
        // A stray byte in either half.
        for (const std::size_t at : {std::size_t(10), bytes.size() - 10}) {
            // The byte 0xFF occurs nowhere in valid UTF-8, so either position spoils the text. The
            // old byte is put back afterwards, so the second round has its only fault in the
            // second half.
            const char kept = std::exchange(bytes[at], '\xFF');
            EXPECT_EQ(quobit::text::lines_from_utf8(bytes), std::nullopt) << at;
            bytes[at] = kept;
        }
    }
}

} // namespace
