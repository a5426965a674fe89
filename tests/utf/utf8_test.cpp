#include "utf/utf8.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(utf::from_utf8("a\xFF"), std::nullopt);
}

TEST(utf8, lossy_conversions_keep_every_character_and_replace_what_is_not_text)
{
    struct lossy_case {
        const char* label;
        std::string utf8;
        std::wstring wide;
    };
    const std::vector<lossy_case> both_ways = {
        {"empty", "", L""},
        {"umlauts and cjk",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE4\xB8\xAD",
         from_utf16(u"Gr\u00fc\u00dfe \u4e2d")},
        {"outside the basic plane", "a\xF0\x9F\x98\x80z", from_utf16(u"a\U0001F600z")},
        {"embedded zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : both_ways) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(utf::from_utf8_lossy(c.utf8), c.wide);
        EXPECT_EQ(utf::to_utf8_lossy(c.wide), c.utf8);
    }

    EXPECT_EQ(utf::from_utf8_lossy("\xC3\xA9\xFF"), from_utf16(u"\u00e9\uFFFD"));
    EXPECT_EQ(utf::from_utf8_lossy("a\xC3"), from_utf16(u"a\uFFFD"));
    // An unpaired half is replaced, never written as an encoded surrogate.
    EXPECT_EQ(utf::to_utf8_lossy(std::wstring{L'\u00e9', wchar_t(0xD800), L'x'}), "\xC3\xA9?x");
}

} // namespace
