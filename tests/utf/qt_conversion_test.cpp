/*
 * Checks that text passes between QString, UTF-16 strings and wide strings unit by unit, and what
 * becomes of a wide unit that holds a whole code point. Units that fit in 16 bits are copied as
 * they are, unpaired halves included. A larger one is split into its pair, or becomes U+FFFD when
 * it is no code point.
 */
#include "utf/qt_conversion.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using utf::from_utf16;

TEST(qt_conversion, copies_code_units_one_by_one)
{
    // The explicit length 3 keeps the null unit and the b after it; the bare literal would end at
    // the null.
    const std::vector<std::u16string> cases = {
        u"",
        u"plain",
        u"Gr\u00fc\u00dfe \u4e2d",
        u"a\U0001F600b",
        std::u16string(u"a\0b", 3),
        std::u16string(1, u'\xD800') + u"x", // an unpaired half stays as it is
    };
    for (const auto& units : cases) {
        const QString qt = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
        EXPECT_EQ(utf::to_wstring(qt), from_utf16(units));
        EXPECT_EQ(utf::to_qstring(from_utf16(units)), qt);
        EXPECT_EQ(utf::to_u16string(qt), units);
        EXPECT_EQ(utf::to_qstring(units), qt);
        EXPECT_EQ(utf::to_utf16(from_utf16(units)), units);
    }
}

TEST(qt_conversion, whole_code_point_in_one_wide_unit_becomes_a_pair)
{
    // 0x110000 is one past the last code point, hence the U+FFFD. The casts need a wchar_t of more
    // than 16 bits to keep these values.
    const std::wstring wide{L'a', static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(utf::to_qstring(wide), QString::fromUtf16(u"a\U0001F600\uFFFD"));
    EXPECT_EQ(utf::to_utf16(wide), u"a\U0001F600\uFFFD");
}

// A wide unit above U+FFFF far into a long text: everything before it is
// kept, it becomes its pair, and the units after it follow in order.
TEST(qt_conversion, a_whole_code_point_after_many_plain_units_keeps_the_text_around_it)
{
    const struct {
        std::size_t before;
        char32_t wide;
        const char16_t* as_units;
    } cases[] = {
        {0, 0x1F600, u"\U0001F600"},     {1, 0x1F600, u"\U0001F600"}, {5000, 0x10000, u"\U00010000"},
        {5000, 0x10FFFF, u"\U0010FFFF"}, {5000, 0x110000, u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::wstring wide(c.before, L'x');
        wide += static_cast<wchar_t>(c.wide);
        wide += L"y\u00e9";
        // A second wide unit, so the conversion has to go on splitting after the first. With 5000
        // and 0x10000 the 5004 wide units become 5006 units of UTF-16.
        wide += static_cast<wchar_t>(0x1F601);
        const QString expected = QString(static_cast<qsizetype>(c.before), QChar(u'x')) + QString::fromUtf16(c.as_units)
            + QString::fromUtf16(u"y\u00e9\U0001F601");
        EXPECT_EQ(utf::to_qstring(wide), expected);
    }
}

} // namespace
