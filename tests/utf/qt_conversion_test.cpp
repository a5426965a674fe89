#include "utf/qt_conversion.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using utf::from_utf16;

TEST(qt_conversion, copies_code_units_one_by_one)
{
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
    const std::wstring wide{L'a', static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(utf::to_qstring(wide), QString::fromUtf16(u"a\U0001F600\uFFFD"));
    EXPECT_EQ(utf::to_utf16(wide), u"a\U0001F600\uFFFD");
}

} // namespace
