#include "quobit/session/settings_key_segment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(settings_key_segment_test, escapes_only_what_the_settings_store_would_merge_or_drop)
{
    struct row {
        std::string text;
        bool backslash_separates;
        std::string segment;
    };
    const row rows[] = {
        // Ordinary paths keep their plain form.
        {"home/ann/notes.txt", false, "home/ann/notes.txt"},
        {"C:\\Users\\ann\\notes.txt", true, "C:\\Users\\ann\\notes.txt"},
        {"my notes/caf\xC3\xA9 \xE2\x82\xAC.txt", false, "my notes/caf\xC3\xA9 \xE2\x82\xAC.txt"},
        // The escape character itself.
        {"100%.txt", false, "100%25.txt"},
        {"%2F", false, "%252F"},
        // Separators at either end or beside another one.
        {"/home/ann/a.txt", false, "/home/ann/a.txt"},
        {"/home/ann/", false, "/home/ann%2F"},
        {"/", false, "%2F"},
        {"/home//ann/a.txt", false, "/home%2F%2Fann/a.txt"},
        {"//home/a.txt", false, "%2F%2Fhome/a.txt"},
        {"\\\\server\\share\\a.txt", true, "%5C%5Cserver\\share\\a.txt"},
        {"C:\\dir\\", true, "C:\\dir%5C"},
        {"C:\\dir/\\a", true, "C:\\dir%2F%5Ca"},
        // A backslash inside a file name, where it separates nothing.
        {"/home/ann/a\\b.txt", false, "/home/ann/a%5Cb.txt"},
        {"", false, ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(quobit::settings_key_segment(r.text, r.backslash_separates), r.segment) << r.text;
}

} // namespace
