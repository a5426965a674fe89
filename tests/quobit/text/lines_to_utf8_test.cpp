#include "quobit/text/lines_to_utf8.h"

#include "tmvc/basic_line_splitter.h"
#include "tmvc/threads_for_units.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A document's text is written as its whole text converted at once was:
// every break a "\n", an unpaired surrogate '?', wherever the runs of lines
// that threads encode begin and end (a surrogate left unpaired at the end of
// one line and another at the start of the next, many lines, a few long ones).
TEST(lines_to_utf8, gives_what_the_whole_text_converted_at_once_gives)
{
    struct text_case {
        const char* name;
        std::u16string text;
    };
    const std::size_t large = tmvc::detail::units_split_on_threads * 2;
    const auto repeated = [large](const std::u16string& piece) {
        std::u16string text;
        while (text.size() < large)
            text += piece;
        return text;
    };
    const std::vector<text_case> cases = {
        {"empty", u""},
        {"one line", u"abc"},
        {"a final break", u"abc\n"},
        {"empty lines", u"\n\n"},
        {"accents, CJK and a pair", u"na\u00efve\n\u4e2d\u6587\n\U0001F600"},
        {"unpaired surrogates", std::u16string(u"a\xD800\nb\xDC00\n\xDBFF")},
        {"many short lines", repeated(u"line \U0001F600 \u4e2d\n")},
        {"surrogates left unpaired at line ends", repeated(std::u16string(u"ab\xD83D\n\xDE00xy\n"))},
        {"a few long lines", std::u16string(large / 2, u'a') + u"\n\n" + std::u16string(large / 2, u'\u00e9')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = tmvc::split_lines(c.text.data(), c.text.data() + c.text.size());
        const std::string expected = utf::to_utf8_lossy(std::wstring(c.text.begin(), c.text.end()));
        EXPECT_TRUE(quobit::text::lines_to_utf8(lines) == expected);
    }
}

} // namespace
