#include "quobit/ai/failure_text.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quobit::ai::exception_text;
using quobit::ai::failure_of;
using utf::from_utf16;

TEST(failure_text, message_keeps_its_characters_and_replaces_only_what_is_not_utf8)
{
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"plain", L"plain"},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", from_utf16(u"caf\u00e9 \u2014 \U0001F600")},
        {"bad byte \xFF in caf\xC3\xA9", from_utf16(u"bad byte \uFFFD in caf\u00e9")},
    };
    for (const auto& [what, text] : cases) {
        EXPECT_EQ(exception_text(std::runtime_error(what)), text) << what;
    }
}

TEST(failure_text, failure_of_gives_the_text_of_what_was_thrown)
{
    EXPECT_EQ(failure_of([] {}), std::nullopt);
    EXPECT_EQ(failure_of([] { throw std::runtime_error("broken"); }), L"broken");
    EXPECT_EQ(failure_of([] { throw 42; }), L"unknown error");
}

} // namespace
