/*
 * Checks that a qt_string_converter, while it exists, serves the global conversion functions, and
 * that construction and destruction register and unregister it. The conversion tests therefore
 * keep a converter alive as a local, although they never call it directly.
 */
#include "quobit/runtime/qt_string_converter.h"

#include "utf/utf16.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using utf::from_utf16;

// The converter is the lossy conversion of the text module, whose table of
// cases lives with it; here only that the registry's three entry points reach
// that conversion, for text and for what is not text.
TEST(qt_string_converter, the_registered_entry_points_are_the_lossy_conversions)
{
    quobit::qt_string_converter converter;
    // The literal is split before the e because a hex escape would otherwise swallow that letter
    // as another digit. The explicit length 3 keeps the NUL inside the text. The last three
    // entries are not UTF-8: an impossible byte, a cut-off sequence and a lone continuation byte.
    const std::vector<std::string> bytes = {
        "",
        "plain text\n",
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x82\xac \xe4\xb8\xad",
        "a\xf0\x9f\x98\x80z",
        std::string("ab\0", 3),
        "\xff",
        "a\xc3",
        "\x80z",
    };
    for (const std::string& b : bytes) {
        SCOPED_TRACE(b);
        EXPECT_EQ(quobit::utf8_to_wide(b), utf::from_utf8_lossy(b));
        EXPECT_EQ(quobit::message_to_wide(b), utf::from_utf8_lossy(b));
    }
    const std::vector<std::wstring> texts = {
        L"",
        from_utf16(u"Gr\u00fc\u00dfe \u20ac \u4e2d"),
        from_utf16(u"a\U0001F600z"),
        std::wstring(L"ab\0", 3),
        std::wstring{static_cast<wchar_t>(0xD800), L'x'},
    };
    for (const std::wstring& text : texts)
        EXPECT_EQ(quobit::wide_to_utf8(text), utf::to_utf8_lossy(text));
}

TEST(qt_string_converter, a_character_outside_the_basic_plane_is_a_surrogate_pair)
{
    quobit::qt_string_converter converter;
    const std::wstring wide = quobit::utf8_to_wide("\xf0\x9f\x98\x80");
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(wide[0]), 0xD83Du);
    EXPECT_EQ(static_cast<unsigned>(wide[1]), 0xDE00u);
    EXPECT_EQ(quobit::wide_to_utf8(wide).size(), 4u);
}

TEST(string_converter, the_last_constructed_is_registered_and_destroying_it_unregisters)
{
    {
        quobit::qt_string_converter first;
        EXPECT_EQ(quobit::string_converter::instance(), &first);
        {
            quobit::qt_string_converter second;
            EXPECT_EQ(quobit::string_converter::instance(), &second);
        }
        // The registry does not go back to the first converter, although it is still alive.
        EXPECT_EQ(quobit::string_converter::instance(), nullptr);
    }
    EXPECT_EQ(quobit::string_converter::instance(), nullptr);
}

} // namespace
