/*
 * Checks UTF-8 conversions of three kinds: exact ones that give nothing on bad input, lossy ones
 * that replace it, and a decoder fed piece by piece. Fixed byte strings pin the first two, and
 * both encoders are also compared with QString. The decoder runs through one helper, whose joined
 * output must equal the one-shot exact conversion. Some inputs hold a value above 0xFFFF in one
 * wchar_t, so they need a wchar_t wider than 16 bits.
 */
#include "utf/utf8.h"

#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using utf::from_utf16;

// The exact conversions in detail are covered through their AI entry points,
// which add only the error texts; here the module's own promises.

TEST(utf8, exact_conversions_give_nothing_instead_of_throwing)
{
    EXPECT_EQ(utf::to_utf8(from_utf16(u"h\u00e9 \U0001F600")), "h\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(utf::from_utf8("h\xC3\xA9 \xF0\x9F\x98\x80"), from_utf16(u"h\u00e9 \U0001F600"));
    EXPECT_EQ(utf::to_utf8(std::wstring{L'a', wchar_t(0xD800)}), std::nullopt);
    EXPECT_EQ(utf::to_utf8(std::u16string_view(u"h\u00e9 \U0001F600")), "h\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(utf::to_utf8(std::u16string{u'a', char16_t(0xDC00), u'b'}), std::nullopt);
    EXPECT_EQ(utf::from_utf8("a\xFF"), std::nullopt);
}

TEST(utf8, lossy_conversions_keep_every_character_and_replace_what_is_not_text)
{
    struct lossy_case {
        const char* label;
        std::string utf8;
        std::wstring wide;
    };
    // Some literals are split before an e because it is a hex digit and would otherwise extend the
    // \x9F escape. The zero cases pass the length 3, since construction from a pointer alone stops
    // at the first zero.
    const std::vector<lossy_case> both_ways = {
        {"empty", "", L""},
        {"ascii", "plain text\n", L"plain text\n"},
        {"umlauts",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x84\xC3\x96\xC3\x9C",
         from_utf16(u"Gr\u00fc\u00dfe \u00e4\u00f6\u00fc \u00c4\u00d6\u00dc")},
        {"umlauts and cjk",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE4\xB8\xAD",
         from_utf16(u"Gr\u00fc\u00dfe \u4e2d")},
        {"euro and cjk", "\xE2\x82\xAC \xE4\xB8\xAD", from_utf16(u"\u20ac \u4e2d")},
        {"outside the basic plane", "a\xF0\x9F\x98\x80z", from_utf16(u"a\U0001F600z")},
        {"embedded zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"trailing zero", std::string("ab\0", 3), std::wstring(L"ab\0", 3)},
    };
    for (const auto& c : both_ways) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(utf::from_utf8_lossy(c.utf8), c.wide);
        EXPECT_EQ(utf::to_utf8_lossy(c.wide), c.utf8);
    }

    // Checked in one direction only: U+FFFD does not tell which bytes it replaced, so encoding it
    // cannot restore the input.
    const std::vector<lossy_case> malformed = {
        {"byte FF", "\xFF", from_utf16(u"\uFFFD")},
        {"after a character", "\xC3\xA9\xFF", from_utf16(u"\u00e9\uFFFD")},
        {"cut off at the end", "a\xC3", from_utf16(u"a\uFFFD")},
        {"stray continuation byte", "\x80z", from_utf16(u"\uFFFDz")},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(utf::from_utf8_lossy(c.utf8), c.wide);
    }
    // An unpaired half is replaced, never written as an encoded surrogate.
    EXPECT_EQ(utf::to_utf8_lossy(std::wstring{L'\u00e9', wchar_t(0xD800), L'x'}), "\xC3\xA9?x");
    // Encoding puts ? for a bad unit, where decoding puts U+FFFD.
    EXPECT_EQ(utf::to_utf8_lossy(std::wstring{wchar_t(0xD800), L'x'}), "?x");
}

// Both encoders measure first and write second; what they write must be what
// the toolkit writes, unit for unit, for text and for what is not text.
TEST(utf8, encoding_agrees_with_the_toolkit_for_text_and_for_units_that_are_not_text)
{
    struct encode_case {
        const char* name;
        std::wstring text;
        // If false, the exact encoder must give nothing while the lossy one still matches the
        // toolkit.
        bool exact;
    };
    // U+07FF is the last code point with two bytes, U+0800 the first with three and U+FFFF the
    // last. In D83D D83D DE00 only the first unit is alone; the other two still form U+1F600.
    const std::vector<encode_case> cases = {
        {"empty", L"", true},
        {"every length of sequence", from_utf16(u"a\u00e9\u20ac\U0001F600\u07FF\u0800\uFFFF"), true},
        {"a whole code point in one unit", std::wstring{L'a', wchar_t(0x1F600), wchar_t(0x10FFFF)}, true},
        {"lone high surrogate at the end", std::wstring{L'a', wchar_t(0xD83D)}, false},
        {"lone low surrogate", std::wstring{wchar_t(0xDE00), L'b'}, false},
        {"high before a pair", std::wstring{wchar_t(0xD83D), wchar_t(0xD83D), wchar_t(0xDE00)}, false},
        {"high before a whole code point", std::wstring{wchar_t(0xD83D), wchar_t(0x1F600)}, false},
        {"beyond U+10FFFF", std::wstring{L'x', wchar_t(0x110000), L'y'}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray toolkit = utf::to_qstring(c.text).toUtf8();
        const std::string expected(toolkit.constData(), static_cast<std::size_t>(toolkit.size()));
        EXPECT_EQ(utf::to_utf8_lossy(c.text), expected);
        EXPECT_EQ(utf::to_utf8(c.text), c.exact ? std::optional<std::string>(expected) : std::nullopt);
    }
}

// Decodes `bytes` handed over in pieces of `piece` bytes into a buffer of
// `room` units, as a reader of a big file would; nothing on malformed input.
std::optional<std::wstring> decode_in_pieces(const std::string& bytes, std::size_t piece, std::size_t room)
{
    // Each UTF-16 unit becomes one element here, so a pair stays two elements, and from_utf8 must
    // keep pairs the same way to compare equal.
    std::wstring out;
    std::vector<char16_t> buffer(room);
    std::string pending; // bytes handed over but not yet read
    std::size_t next = 0;
    // Goes on after the last piece, with n at 0, until pending is drained, since a small buffer
    // can take several calls. A piece of 0 would never advance next.
    while (next < bytes.size() || !pending.empty()) {
        const std::size_t n = std::min(piece, bytes.size() - next);
        pending.append(bytes, next, n);
        next += n;
        const bool at_end = next == bytes.size();
        const utf::utf8_decode_result step = utf::decode_utf8(pending, buffer.data(), buffer.size(), at_end);
        if (step.malformed)
            return std::nullopt;
        // A pair is never split between two buffers.
        if (step.units_written > 0
            && utf::is_high_surrogate(static_cast<std::uint32_t>(buffer[step.units_written - 1])))
            return L"split pair";
        out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(step.units_written));
        // Unread bytes stay in front of the next piece: E2 82 AC in pieces of 2 shows up first as
        // E2 82, then whole.
        pending.erase(0, step.bytes_read);
        // Such a call would repeat forever. This text, like the one for a split pair, equals
        // neither nullopt nor the expected result, so the calling test fails instead of hanging.
        if (at_end && step.bytes_read == 0 && step.units_written == 0 && !pending.empty())
            return L"no progress";
    }
    return out;
}

TEST(utf8, decoding_piece_by_piece_gives_the_whole_text_whatever_the_pieces_and_the_buffer)
{
    // These 19 bytes give 10 units. U+FEFF in the middle must survive as a character, and U+10FFFF
    // is the highest code point.
    const std::string bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xEF\xBB\xBF\xF4\x8F\xBF\xBF\n";
    const std::optional<std::wstring> whole = utf::from_utf8(bytes);
    ASSERT_TRUE(whole);
    for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
        // A surrogate pair needs room for two units, so smaller buffers are not tried; the largest
        // has one unit to spare.
        for (std::size_t room = 2; room <= whole->size() + 1; ++room) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes, room for " + std::to_string(room));
            EXPECT_EQ(decode_in_pieces(bytes, piece, room), whole);
        }
    }
}

TEST(utf8, decoding_piece_by_piece_finds_what_is_malformed)
{
    struct malformed_case {
        const char* name;
        std::string bytes;
    };
    // Read without checks, C0 AF would give a slash, ED A0 80 the surrogate U+D800 and F4 90 80 80
    // the value 0x110000.
    const std::vector<malformed_case> cases = {
        {"stray continuation byte", "ab\x80"},  {"missing continuation byte", "\xC3("},
        {"overlong form", "\xC0\xAF"},          {"encoded surrogate", "x\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"}, {"byte FF", "\xFF"},
        {"cut off at the end", "ab\xE2\x82"},   {"four-byte cut off at the end", "\xF0\x9F\x98"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pieces of 1 spread a bad sequence over several calls, and the full size gives it in one;
        // the verdict must not differ.
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece)
            EXPECT_EQ(decode_in_pieces(c.bytes, piece, 4), std::nullopt) << "pieces of " << piece;
    }

    // With more bytes to come, a cut-off sequence is left for the next call.
    char16_t buffer[4];
    const utf::utf8_decode_result step = utf::decode_utf8("ab\xE2\x82", buffer, 4, false);
    EXPECT_FALSE(step.malformed);
    EXPECT_EQ(step.bytes_read, 2u);
    EXPECT_EQ(step.units_written, 2u);
    // A bad byte is malformed at once, more bytes or not.
    EXPECT_TRUE(utf::decode_utf8("ab\xE2(", buffer, 4, false).malformed);
}

} // namespace
