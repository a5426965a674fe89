/*
 * Checks the JSON that carries a text action's icon, shortcut and toolbar flag, in both
 * directions. The first tests compare written data with the expected JSON and then with what the
 * readers get back from it. A table of partial or mistyped JSON then goes through the three
 * readers, which work independently of each other. A field that is missing or of the wrong type
 * gives its default instead of an error: no icon, an empty shortcut, a flag that is true.
 */
#include "quobit/documents/text_action_data.h"

#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quobit {
namespace {

using nlohmann::json;

class text_action_data_test : public ::testing::Test {
protected:
};

TEST_F(text_action_data_test, written_data_holds_the_icon_only_when_there_is_one)
{
    // Name and prompt are set but must not turn up in the data, which holds only the other fields.
    text_action_info info{L"Name", L"Prompt", std::nullopt, utf::from_utf16(u"Ctrl+\u00e4"), true};
    EXPECT_EQ(make_action_data(info), json::parse(R"({"display_in_toolbar": true, "shortcut": "Ctrl+\u00e4"})"));

    info.icon = text_action_icon("PHN2Zz4=", "svg");
    info.display_in_toolbar = false;
    // An empty shortcut is still written, as an empty string, whereas a missing icon leaves out
    // its key altogether.
    info.shortcut.clear();
    EXPECT_EQ(make_action_data(info),
              json::parse(R"({"icon": {"base64": "PHN2Zz4=", "format": "svg"}, "display_in_toolbar": false,
                              "shortcut": ""})"));
}

TEST_F(text_action_data_test, written_data_reads_back_to_the_same_fields)
{
    // U+1F600 takes two units where wchar_t has 16 bits and one where it has 32, so the shortcut
    // checks the conversion on both kinds of platform.
    const text_action_info info{L"n", L"p", text_action_icon("aWNvbg==", "png"), utf::from_utf16(u"Alt+\U0001F600"),
                                false};
    const json data = make_action_data(info);
    EXPECT_EQ(read_action_icon(data), info.icon);
    EXPECT_EQ(read_action_shortcut(data), info.shortcut);
    EXPECT_FALSE(read_action_display_in_toolbar(data));
}

struct data_case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* data; // JSON text
    std::optional<text_action_icon> icon;
    std::wstring shortcut;
    bool display_in_toolbar;
};

class reading_data : public text_action_data_test, public ::testing::WithParamInterface<data_case> {};

TEST_P(reading_data, each_field_is_read_by_itself_with_its_default)
{
    const data_case& c = GetParam();
    const json data = json::parse(c.data);
    EXPECT_EQ(read_action_icon(data), c.icon);
    EXPECT_EQ(read_action_shortcut(data), c.shortcut);
    EXPECT_EQ(read_action_display_in_toolbar(data), c.display_in_toolbar);
}

const text_action_icon svg_icon("PHN2Zz4=", "svg");

// An icon needs both of its parts as strings; with one missing or a number there is none. The flag
// has to be a JSON boolean: the text "false" is not one, so the default true is read.
INSTANTIATE_TEST_SUITE_P(
    text_action_data, reading_data,
    ::testing::Values(
        data_case{"complete",
                  R"({"icon": {"base64": "PHN2Zz4=", "format": "svg"}, "shortcut": "Ctrl+1",
                      "display_in_toolbar": false})",
                  svg_icon, L"Ctrl+1", false},
        data_case{"null", "null", std::nullopt, L"", true},
        data_case{"not_an_object", R"(["icon", "shortcut"])", std::nullopt, L"", true},
        data_case{"empty_object", "{}", std::nullopt, L"", true},
        data_case{"icon_without_format", R"({"icon": {"base64": "PHN2Zz4="}, "display_in_toolbar": true})",
                  std::nullopt, L"", true},
        data_case{"icon_without_base64", R"({"icon": {"format": "svg"}})", std::nullopt, L"", true},
        data_case{"icon_with_numbers", R"({"icon": {"base64": 1, "format": 2}})", std::nullopt, L"", true},
        data_case{"icon_as_string", R"({"icon": "PHN2Zz4="})", std::nullopt, L"", true},
        data_case{"icon_without_flag", R"({"icon": {"base64": "PHN2Zz4=", "format": "svg"}})", svg_icon, L"", true},
        data_case{"flag_as_string", R"({"display_in_toolbar": "false"})", std::nullopt, L"", true},
        data_case{"shortcut_as_number", R"({"shortcut": 5})", std::nullopt, L"", true},
        data_case{"other_keys_ignored", R"({"colour": "red", "shortcut": "F2", "display_in_toolbar": false})",
                  std::nullopt, L"F2", false}),
    [](const ::testing::TestParamInfo<data_case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quobit
