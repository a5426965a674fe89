#include "quobit/runtime/qt_string_converter.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using utf::from_utf16;

std::string units(const std::wstring& text)
{
    std::string result;
    for (wchar_t c : text)
        result += std::to_string(static_cast<unsigned long>(c)) + " ";
    return result;
}

struct conversion_case {
    const char* what;
    std::string utf8;
    std::wstring wide;
};

const std::vector<conversion_case> valid_cases = {
    {"empty", "", L""},
    {"ascii", "plain text\n", L"plain text\n"},
    {"umlauts",
     "Gr\xc3\xbc\xc3\x9f"
     "e \xc3\xa4\xc3\xb6\xc3\xbc \xc3\x84\xc3\x96\xc3\x9c",
     from_utf16(u"Grüße äöü ÄÖÜ")},
    {"euro and cjk", "\xe2\x82\xac \xe4\xb8\xad", from_utf16(u"€ 中")},
    {"outside the basic plane", "a\xf0\x9f\x98\x80z", from_utf16(u"a\U0001F600z")},
    {"embedded zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    {"trailing zero", std::string("ab\0", 3), std::wstring(L"ab\0", 3)},
};

TEST(QtStringConverterTest, ConvertsBothWaysUnitForUnit)
{
    quobit::qt_string_converter converter;
    for (const auto& c : valid_cases) {
        EXPECT_EQ(quobit::utf8_to_wide(c.utf8), c.wide) << c.what << ": " << units(quobit::utf8_to_wide(c.utf8));
        EXPECT_EQ(quobit::message_to_wide(c.utf8), c.wide) << c.what;
        EXPECT_EQ(quobit::wide_to_utf8(c.wide), c.utf8) << c.what;
    }
}

TEST(QtStringConverterTest, CharacterOutsideBasicPlaneIsASurrogatePair)
{
    quobit::qt_string_converter converter;
    const std::wstring wide = quobit::utf8_to_wide("\xf0\x9f\x98\x80");
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(wide[0]), 0xD83Du);
    EXPECT_EQ(static_cast<unsigned>(wide[1]), 0xDE00u);
    EXPECT_EQ(quobit::wide_to_utf8(wide).size(), 4u);
}

TEST(QtStringConverterTest, MalformedInputBecomesReplacementCharacters)
{
    quobit::qt_string_converter converter;
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"\xff", L"\xfffd"},
        {"a\xc3", L"a\xfffd"},
        {"\x80z", L"\xfffdz"},
    };
    for (const auto& [utf8, wide] : cases) {
        EXPECT_EQ(quobit::utf8_to_wide(utf8), wide) << units(quobit::utf8_to_wide(utf8));
        EXPECT_EQ(quobit::message_to_wide(utf8), wide);
    }

    // An unpaired surrogate must not come out as an encoded surrogate.
    const std::string lone = quobit::wide_to_utf8(std::wstring{static_cast<wchar_t>(0xD800), L'x'});
    EXPECT_EQ(lone.find('\xed'), std::string::npos);
    EXPECT_EQ(lone.back(), 'x');
}

TEST(StringConverterTest, LastConstructedIsRegisteredAndDestroyingUnregisters)
{
    {
        quobit::qt_string_converter first;
        EXPECT_EQ(quobit::string_converter::instance(), &first);
        {
            quobit::qt_string_converter second;
            EXPECT_EQ(quobit::string_converter::instance(), &second);
        }
        EXPECT_EQ(quobit::string_converter::instance(), nullptr);
    }
    EXPECT_EQ(quobit::string_converter::instance(), nullptr);
}

} // namespace
