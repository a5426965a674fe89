/*
 * Checks json_nesting_exceeds, which tells from the text alone whether brackets nest deeper than a
 * limit, against a table of well-formed and broken texts.
 */
#include "quobit/runtime/json_depth.h"

#include "support/nested_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit {
namespace {

using support::nested_json;

TEST(json_depth, texts_deeper_than_the_limit_are_told_without_parsing)
{
    struct row {
        const char* label;
        std::string text;
        bool exceeds;
    };
    const std::string objects_256 = [] {
        std::string text;
        for (int i = 0; i < 256; ++i)
            text += "{\"a\":";
        text += "1";
        return text + std::string(256, '}');
    }();
    // Arrays and objects count together: an object around 256 arrays is 257 deep, while two
    // 255-deep siblings inside one array reach only 256. Brackets in a string are skipped, so the
    // escape rows hinge on where the string ends: after an escaped backslash the quote closes it,
    // and 1 + 256 levels exceed the limit.
    const std::vector<row> rows = {
        {"empty", "", false},
        {"scalar", "\"text\"", false},
        {"256 arrays", nested_json(256), false},
        {"257 arrays", nested_json(257), true},
        {"256 objects", objects_256, false},
        {"objects and arrays mixed", "{\"a\":" + nested_json(256) + "}", true},
        {"siblings do not add up", "[" + nested_json(255) + "," + nested_json(255) + "]", false},
        {"200000 arrays", nested_json(200000), true},
        {"opened and never closed", std::string(257, '['), true},
        {"brackets in strings do not count", "[\"" + std::string(300, '[') + "\"]", false},
        {"an escaped quote does not end the string", "[\"\\\"" + std::string(300, '{') + "\"]", false},
        {"an escaped backslash does", "[\"\\\\\"," + nested_json(256) + "]", true},
        {"too many closing brackets", std::string(300, ']') + nested_json(256), false},
        {"not JSON at all", "<html>" + std::string(300, '[') + "</html>", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(json_nesting_exceeds(r.text), r.exceeds);
    }
    EXPECT_EQ(max_json_depth, 256u);
    // The limit itself is still allowed: with 2 as the second argument, three levels exceed it and
    // two do not.
    EXPECT_TRUE(json_nesting_exceeds(nested_json(3), 2));
    EXPECT_FALSE(json_nesting_exceeds(nested_json(2), 2));
}

} // namespace
} // namespace quobit
