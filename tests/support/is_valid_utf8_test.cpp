/*
 * One table pairs byte strings with the expected verdict, and one loop checks them all, so a new
 * case needs only a new row.
 */
#include "support/is_valid_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(is_valid_utf8_test, accepts_well_formed_text_and_rejects_what_decoding_would_replace)
{
    struct row {
        std::string bytes;
        bool valid;
        // Shown when the row fails, as the raw bytes may not be readable.
        const char* what;
    };
    // Rows on both sides of a limit belong together: ED 9F BF passes and ED A0 80 fails, F4 8F
    // passes and F4 90 fails. The NUL row gives its length because a plain literal would end at
    // the NUL.
    const row rows[] = {
        {"", true, "empty"},
        {"plain ASCII\n", true, "ASCII"},
        {"caf\xC3\xA9", true, "two-byte"},
        {"\xE2\x82\xAC", true, "three-byte"},
        {"\xF0\x9F\x98\x80", true, "four-byte"},
        {"\xEF\xBB\xBFtext", true, "byte-order mark"},
        {"\xED\x9F\xBF", true, "U+D7FF, just below the surrogates"},
        {"\xF4\x8F\xBF\xBF", true, "U+10FFFF"},
        {std::string("a\0b", 3), true, "NUL"},
        {"caf\xE9", false, "Latin-1 e acute"},
        {"\x80", false, "stray continuation byte"},
        {"\xC3", false, "cut off at the end"},
        {"\xE2\x82", false, "three-byte cut off at the end"},
        {"\xC3(", false, "missing continuation byte"},
        {"\xC0\xAF", false, "overlong two-byte"},
        {"\xE0\x80\xAF", false, "overlong three-byte"},
        {"\xF0\x80\x80\xAF", false, "overlong four-byte"},
        {"\xED\xA0\x80", false, "encoded surrogate"},
        {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xF5\x80\x80\x80", false, "lead byte F5"},
        {"\xFF", false, "byte FF"},
    };
    for (const row& r : rows)
        EXPECT_EQ(support::is_valid_utf8(r.bytes), r.valid) << r.what;
}

} // namespace
