/*
 * Checks the record of how each line break of a file was written, kept apart from a text whose
 * breaks are all "\n". The record is built from the file's bytes, follows edits by break index
 * through inserted, erased and assign, and is joined with the text again by write. A record and
 * its text therefore have to agree on the number and order of breaks. The tests cover the round
 * trip, the kind given to new breaks, edits, and giving erased kinds back.
 */
#include "quobit/text/line_ends.h"
#include "quobit/text/lines_from_utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using quobit::text::line_end;
using quobit::text::line_ends;

// The text as the model holds it: every break a "\n".
std::string with_feeds(const std::string& bytes)
{
    // The result is used without a check, so the bytes passed in must be valid UTF-8.
    const auto lines = quobit::text::lines_from_utf8(bytes);
    std::string out;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        // Feeds go between lines only. "a\r\nb\r\n" gives the lines "a", "b" and "", so two feeds
        // come out and the final break is kept.
        if (i > 0)
            out += '\n';
        for (const char16_t unit : (*lines)[i])
            out += static_cast<char>(unit); // the cases are ASCII apart from the breaks
    }
    return out;
}

TEST(line_ends, a_file_read_and_written_comes_back_byte_for_byte)
{
    const std::string ps = "\xE2\x80\xA9";
    const std::vector<std::string> files = {
        "",
        "one line",
        "a\nb\n",
        "a\r\nb\r\n",
        "a\rb\r",
        // A stray "\r" in the first line of a CR LF file is no classic Mac file.
        "a\rx\r\nb\r\nc\r\n",
        "a\rx\nb\nc\n",
        "a\r\nb\nc\r\n\n",
        "a" + ps + "b\nc\n",
        "a" + ps + "b\r\nc\r\n" + ps,
        "\r\r\n\n\r",
        "\r\n",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(testing::PrintToString(file));
        const line_ends ends = line_ends::of_utf8(file);
        const std::string model_text = with_feeds(file);
        // There is one kind for each feed of the model's text. "\r\r\n\n\r" has four breaks: a
        // lone CR, a CR LF, a LF and a lone CR.
        EXPECT_EQ(ends.size(), static_cast<std::size_t>(std::count(model_text.begin(), model_text.end(), '\n')));
        std::string text_of_ends;
        // The kinds are collected as digits only to be printed if the round trip fails.
        for (std::size_t i = 0; i < ends.size(); ++i)
            text_of_ends += std::to_string(static_cast<int>(ends.at(i)));
        EXPECT_EQ(ends.write(model_text), file) << "kinds " << text_of_ends;
    }
}

TEST(line_ends, a_new_break_takes_the_kind_most_breaks_have)
{
    const std::string ps = "\xE2\x80\xA9";
    struct majority_case {
        std::string file;
        line_end expected;
    };
    // In "a\rx\r\nb\r\nc" two CR LF outweigh the one CR, although the CR comes first. A text
    // without breaks has nothing to count and gives lf.
    const std::vector<majority_case> cases = {
        {"", line_end::lf},
        {"one line", line_end::lf},
        {"a\rx\r\nb\r\nc", line_end::crlf},
        {"a\r\nb\nc\n", line_end::lf},
        {"a\rb\rc\r\nd", line_end::cr},
        {"a" + ps + "b\r\nc\r\n", line_end::crlf},
        // A tie goes to the kind met first.
        {"a\rb\r\nc", line_end::cr},
        {"a\r\nb\rc", line_end::crlf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        EXPECT_EQ(line_ends::of_utf8(c.file).new_line_end(), c.expected);
    }
}

// Breaks come and go with the edits; the others keep their kinds.
TEST(line_ends, edits_change_only_the_breaks_they_touch)
{
    struct edit_case {
        const char* name;
        std::string file;
        bool insert;
        // Index of the first break touched, counted from 0; count says how many breaks are put in
        // or taken out from there.
        std::size_t line;
        std::size_t count;
        // The kinds after the edit: f lf, w crlf, r cr, p paragraph.
        std::string expected;
    };
    // In the first case the kinds r w w get one new break at index 2, which takes the majority
    // kind w, giving r w w w. In the second, two new f go before f r f f, and the stray r moves
    // from index 1 to 3. Erasing more breaks than there are stops at the end.
    const std::vector<edit_case> cases = {
        {"a new line in a CR LF file with a stray CR", "a\rx\r\nb\r\nc", true, 2, 1, "rww w"},
        {"lines inserted before a stray CR", "a\nb\rc\nd\ne", true, 0, 2, "ff f rff"},
        {"lines inserted at the end", "a\r\nb", true, 1, 2, "www"},
        {"the stray CR erased", "a\nb\rc\nd", false, 1, 1, "ff"},
        {"breaks around a stray CR erased", "a\nb\rc\nd\r\ne", false, 0, 3, "w"},
        {"everything erased", "a\nb\rc", false, 0, 2, ""},
        {"more erased than there is", "a\nb", false, 0, 5, ""},
    };
    const auto kinds = [](const line_ends& ends) {
        std::string out;
        // The enum value serves as the index into the letters, so lf, crlf, cr and paragraph must
        // keep the values 0 to 3.
        for (std::size_t i = 0; i < ends.size(); ++i)
            out += "fwrp"[static_cast<int>(ends.at(i))];
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line_ends ends = line_ends::of_utf8(c.file);
        if (c.insert)
            ends.inserted(c.line, c.count);
        else
            ends.erased(c.line, c.count);
        std::string expected = c.expected;
        // The spaces in the expected kinds only set groups apart for the reader.
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(kinds(ends), expected);
    }
}

// What Undo keeps of erased breaks and gives back: the kinds of a stretch,
// read out and put back over the same number of new breaks.
TEST(line_ends, the_kinds_of_a_stretch_are_read_and_given_back)
{
    // The literal is in two parts because a hex escape takes in every hex digit after it, and the
    // "e" would become part of it.
    const std::string file = "a\nb\r\nc\rd\xE2\x80\xA9"
                             "e\r\nf\ng";
    const line_ends original = line_ends::of_utf8(file);
    struct stretch_case {
        std::size_t line;
        std::size_t count;
        std::vector<std::uint8_t> kinds;
    };
    const auto f = static_cast<std::uint8_t>(line_end::lf);
    const auto w = static_cast<std::uint8_t>(line_end::crlf);
    const auto r = static_cast<std::uint8_t>(line_end::cr);
    const auto p = static_cast<std::uint8_t>(line_end::paragraph);
    // The file's six breaks are f w r p w f. A stretch past the end is cut short: 5 kinds from
    // index 4 give only w f, and index 6 gives none.
    const std::vector<stretch_case> cases = {
        {0, 6, {f, w, r, p, w, f}}, {1, 3, {w, r, p}}, {4, 5, {w, f}}, {2, 0, {}}, {6, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + "+" + std::to_string(c.count));
        EXPECT_EQ(original.kinds(c.line, c.count), c.kinds);
        line_ends ends = original;
        ends.erased(c.line, c.count);
        // As many breaks go in as kinds were read, not c.count, which may reach past the end. They
        // first take the kind of a new break; assign then gives them their old ones, so the whole
        // file must come back.
        ends.inserted(c.line, c.kinds.size());
        ends.assign(c.line, c.kinds);
        EXPECT_EQ(ends.write(with_feeds(file)), file);
    }
    // More kinds than breaks: the breaks there are take theirs.
    line_ends ends = line_ends::of_utf8("a\nb");
    ends.assign(0, {w, r});
    EXPECT_EQ(ends.write("a\nb"), "a\r\nb");
}

TEST(line_ends, a_text_without_breaks_gets_those_it_was_made_with)
{
    EXPECT_EQ(line_ends().write("a\nb"), "a\nb");
    EXPECT_EQ(line_ends(line_end::crlf).write("a\nb\n"), "a\r\nb\r\n");
    // One break is on record but the text has two; the second also comes out as the kind given to
    // the constructor.
    EXPECT_EQ(line_ends(line_end::cr, 1).write("a\nb\nc"), "a\rb\rc");
    line_ends ends = line_ends::of_utf8("a\r\nb");
    ends.erased(0, 1);
    ends.inserted(0, 1);
    EXPECT_EQ(ends.write("a\nb"), "a\r\nb") << "the file's kind outlives its last break";
}

} // namespace
