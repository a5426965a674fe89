/*
 * Checks the conversion between wide text and UTF-8 in both directions. One table holds pairs that
 * must convert each way without loss; further tables hold input that must raise std::range_error
 * with an exact message. Two cases are not symmetrical: a code point held in a single wide unit is
 * encoded but reads back as a surrogate pair, and a UTF-8 sequence cut off at the end is dropped
 * without an error.
 */
#include "quobit/ai/utf8_conversion.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quobit::ai::from_utf8;
using quobit::ai::to_utf8;
using utf::from_utf16;

// One text in both forms; the label names the row in a failure.
struct round_trip_case {
    const char* label;
    std::wstring wide;
    std::string utf8;
};

TEST(utf8_conversion, converts_both_ways)
{
    // The text with a nul gives its length, since a constructor from a plain literal would stop at
    // the nul. The dash literal is split because "\x94b" would be read as one longer hex escape.
    // Emoji go through from_utf16 so that they are pairs whatever the width of wchar_t.
    const std::vector<round_trip_case> cases = {
        {"empty", L"", ""},
        {"ascii", L"get_text", "get_text"},
        {"nul kept", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
        {"e acute", L"\u00e9", "\xC3\xA9"},
        {"em dash", L"a\u2014b",
         "a\xE2\x80\x94"
         "b"},
        {"cjk", L"\u6587\u66f8", "\xE6\x96\x87\xE6\x9B\xB8"},
        {"last of the plane", L"\uffff", "\xEF\xBF\xBF"},
        {"bom kept", L"\ufeffx", "\xEF\xBB\xBFx"},
        {"emoji", from_utf16(u"hi \U0001F600!"), "hi \xF0\x9F\x98\x80!"},
        {"two emoji and cjk", from_utf16(u"\U0001F44D\u6587\U0001F600"),
         "\xF0\x9F\x91\x8D\xE6\x96\x87\xF0\x9F\x98\x80"},
        {"last code point", from_utf16(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(to_utf8(c.wide), c.utf8);
        EXPECT_EQ(from_utf8(c.utf8), c.wide);
    }
}

TEST(utf8_conversion, emoji_takes_two_wide_units)
{
    // U+1F600 less 10000 hex is F600. Its upper ten bits, 3D, are added to D800 and its lower ten
    // bits, 200, to DC00, which gives D83D and DE00.
    const std::wstring text = from_utf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(text[0]), 0xD83Du);
    EXPECT_EQ(static_cast<unsigned>(text[1]), 0xDE00u);
}

// The input needs a wchar_t of 32 bits; in 16 bits the cast would cut the value to F600.
TEST(utf8_conversion, whole_code_point_in_one_wide_unit_is_encoded)
{
    // A 32-bit wide literal holds the code point itself; it is not lost.
    EXPECT_EQ(to_utf8(std::wstring(1, static_cast<wchar_t>(0x1F600))), "\xF0\x9F\x98\x80");
}

TEST(utf8_conversion, invalid_wide_text_fails)
{
    // Covers a surrogate without its partner in each position: at the end, before a letter, before
    // another high one, alone and in reverse order. The last value is one past the highest code
    // point.
    const std::vector<std::pair<const char*, std::wstring>> cases = {
        {"lone high surrogate at end", from_utf16(u"ab") + wchar_t(0xD83D)},
        {"high surrogate before letter", std::wstring{wchar_t(0xD83D), L'a'}},
        {"two high surrogates", std::wstring{wchar_t(0xD83D), wchar_t(0xD83D)}},
        {"lone low surrogate", std::wstring{L'a', wchar_t(0xDE00)}},
        {"swapped pair", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}},
        {"above U+10FFFF", std::wstring(1, static_cast<wchar_t>(0x110000))},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        // The message is compared too, so the exception is caught by hand; the explicit failure
        // covers a call that does not throw.
        try {
            to_utf8(text);
            ADD_FAILURE() << "no error";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "wstring_convert::to_bytes");
        }
    }
}

TEST(utf8_conversion, invalid_utf8_fails)
{
    // Overlong forms spell a character in more bytes than it needs: C0 AF would decode to 2F, a
    // slash. ED A0 BD would decode to the surrogate D83D, and F4 90 80 80 to 110000 hex. In the
    // rows with a missing byte another character follows, so they are not cut off. The last row is
    // short, but 80 can never follow E0, so it fails and is not dropped.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"continuation byte first", "a\x80"},
        {"C0 overlong", "\xC0\xAF"},
        {"C1 overlong", "\xC1\xBF"},
        {"three-byte overlong", "\xE0\x80\xAF"},
        {"four-byte overlong", "\xF0\x8F\xBF\xBF"},
        {"encoded high surrogate", "\xED\xA0\xBD"},
        {"encoded low surrogate", "\xED\xB8\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80"},
        {"FF byte", "\xFF"},
        {"missing continuation", "\xC3(x"},
        {"missing third byte", "\xE2\x80x"},
        {"missing fourth byte", "\xF0\x9F\x98x"},
        {"invalid byte inside a cut-off tail", "a\xE0\x80"},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        try {
            from_utf8(bytes);
            ADD_FAILURE() << "no error";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "wstring_convert::from_bytes");
        }
    }
}

TEST(utf8_conversion, sequence_cut_off_at_end_is_dropped)
{
    // Each tail is a valid beginning that lacks its last bytes. The text before it is kept, and
    // the caller gets no sign that bytes were dropped.
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"a\xE2\x80", L"a"}, {"a\xC3", L"a"}, {"\xF0\x9F\x98", L""}, {"\xF0", L""}, {"\xC3\xA9\xE6\x96", L"\u00e9"},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(from_utf8(bytes), expected);
    }
}

} // namespace
