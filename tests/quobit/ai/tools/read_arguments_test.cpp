/*
 * Checks how JSON arguments for a tool become typed values, and which message comes back when they
 * cannot. Each test gives a JSON value and the parameters of a real tool definition to
 * read_arguments and looks at the result, which carries either a value or a failure text. The
 * tests of messages are tables of rows that run through check and failure_of; the remaining two
 * look at the values themselves and at a string built in code. Nothing is shared between tests
 * except references to the tool definitions.
 */
#include "quobit/ai/tools/read_arguments.h"

#include "quobit/text/tool_definitions.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using nlohmann::ordered_json;
using quobit::ai::tools::read_arguments;
namespace text = quobit::text;

// The failure message of reading `arguments` for `def`, or "" on success.
template <class Def>
std::wstring failure_of(const Def& def, const char* arguments)
{
    // The parse throws on malformed JSON, so each row must be well formed even when its content is
    // wrong for the tool. The expectation below it guards the empty string that stands for
    // success: a result with neither value nor message would otherwise pass as a good read.
    auto result = read_arguments(ordered_json::parse(arguments), def.parameters());
    EXPECT_EQ(result.value.has_value(), result.failure.empty());
    return result.value ? std::wstring() : result.failure;
}

// The definitions are picked out of their tuples by type, which compiles only while each type
// occurs once in its tuple.
const auto& get_text_range = std::get<text::get_text_range_def>(text::read_tool_defs);
const auto& insert_text = std::get<text::insert_text_def>(text::write_tool_defs);
const auto& replace_text = std::get<text::replace_text_def>(text::write_tool_defs);
const auto& delete_text = std::get<text::delete_text_def>(text::write_tool_defs);

// One row of a message table: the raw JSON text and the exact message it must give.
struct failure_case {
    const char* arguments;
    std::wstring expected; // empty: reads successfully
};

// The definition is a template parameter because each tool definition has a type of its own.
void check(const auto& def, const std::vector<failure_case>& cases)
{
    // A row that fails does not stop the loop, and the trace prints its JSON, so one run shows
    // each wrong row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(failure_of(def, c.arguments), c.expected);
    }
}

TEST(read_arguments, insert_text_messages)
{
    // Unknown keys such as "extra" are ignored and keys may come in either order, but names are
    // case-sensitive: "Position" counts as missing. With {} both parameters are absent and the one
    // declared first is named. 1.0 and 1e2 are whole numbers in value, yet the parser stores them
    // as floating point, so they are refused like 3.5.
    check(
        insert_text,
        {
            {R"({"position":{"line":0,"column":1},"text":"x","extra":true})", L""},
            {R"({"text":"x","position":{"column":1,"line":0}})", L""},
            {R"({"text":"x"})", L"missing parameter 'position'"},
            {R"({"position":{"line":0,"column":1}})", L"missing parameter 'text'"},
            {R"({})", L"missing parameter 'position'"},
            {R"({"Position":{"line":0,"column":1},"text":"x"})", L"missing parameter 'position'"},
            {R"({"position":"0:1","text":"x"})", L"expected object"},
            {R"({"position":7,"text":"x"})", L"expected object"},
            {R"({"position":{"column":1},"text":"x"})", L"missing field 'line'"},
            {R"({"position":{"line":0},"text":"x"})", L"missing field 'column'"},
            {R"({"position":{"line":1.0,"column":1},"text":"x"})", L"invalid type of field line: expected integer"},
            {R"({"position":{"line":1e2,"column":1},"text":"x"})", L"invalid type of field line: expected integer"},
            {R"({"position":{"line":3.5,"column":1},"text":"x"})", L"invalid type of field line: expected integer"},
            {R"({"position":{"line":"1","column":1},"text":"x"})", L"invalid type of field line: expected integer"},
            {R"({"position":{"line":null,"column":1},"text":"x"})", L"invalid type of field line: expected integer"},
            {R"({"position":{"line":0,"column":false},"text":"x"})", L"invalid type of field column: expected integer"},
            {R"({"position":{"line":0,"column":1},"text":5})", L"expected string"},
            {R"({"position":{"line":0,"column":1},"text":null})", L"expected string"},
            // The first failure decides: the position before the text.
            {R"({"position":{"line":"a"},"text":5})", L"invalid type of field line: expected integer"},
        });
}

TEST(read_arguments, range_messages_carry_field_paths)
{
    // Messages about a nested field name its path from the parameter down, without the parameter
    // itself: "end", not "range.end". A parameter of the wrong type has no path at all, and in the
    // last row it is reported before the missing text.
    check(replace_text,
          {
              {R"({"range":{"start":{"line":0,"column":0}},"text":"x"})", L"missing field 'end'"},
              {R"({"range":{"start":5,"end":{"line":0,"column":0}},"text":"x"})",
               L"invalid type of field start: expected object"},
              {R"({"range":[]})", L"expected object"},
          });
    // One level deeper the path is joined with a dot, as in start.column.
    check(delete_text,
          {
              {R"({"range":{"start":{"line":0},"end":{"line":0,"column":0}}})", L"missing field 'start.column'"},
              {R"({"range":{"start":{"line":0,"column":0},"end":{"line":0,"column":true}}})",
               L"invalid type of field end.column: expected integer"},
              {R"({"range":{"start":{"line":0,"column":0},"end":{"column":0}}})", L"missing field 'end.line'"},
              {R"({"range":{"end":{"line":0,"column":0}}})", L"missing field 'start'"},
          });
    // Only the type of a number is checked here, not its range: line -1 reads successfully, so
    // whoever uses the value must check its bounds.
    check(get_text_range,
          {
              {R"({"range":{"start":{"line":-1,"column":0},"end":{"line":0,"column":0}}})", L""},
          });
}

TEST(read_arguments, values_arrive_in_declaration_order)
{
    // Both objects list their keys in the reverse of declaration order, so the binding below gets
    // position first only if values are placed by declaration. The column is 2^64 - 1, whose 64
    // set bits read as -1 in a signed integer.
    const auto parsed = ordered_json::parse(
        "{\"text\":\"a\\u00e9\\u2014\\ud83d\\ude00\\n\",\"position\":{\"column\":18446744073709551615,\"line\":-1}}");
    auto result = read_arguments(parsed, insert_text.parameters());
    // The value is dereferenced next, so the test has to stop here on failure. The message is
    // narrowed one character at a time, which is enough for plain ASCII text.
    ASSERT_TRUE(result.value) << std::string(result.failure.begin(), result.failure.end());
    const auto& [position, text] = *result.value;
    EXPECT_EQ(position.get<"line">(), -1);
    // An unsigned value above the signed range keeps its 64 bits.
    EXPECT_EQ(position.get<"column">(), -1);
    // The JSON escapes the emoji as the pair D83D DE00; from_utf16 builds the expected wide text
    // from the same two units.
    EXPECT_EQ(text, utf::from_utf16(u"a\u00e9\u2014\U0001F600\n"));

    auto range =
        read_arguments(ordered_json::parse(R"({"range":{"start":{"line":1,"column":2},"end":{"line":3,"column":4}}})"),
                       delete_text.parameters());
    ASSERT_TRUE(range.value);
    // The four numbers all differ, so swapping start with end or line with column would show.
    const auto& r = std::get<0>(*range.value);
    EXPECT_EQ(r.get<"start">().get<"line">(), 1);
    EXPECT_EQ(r.get<"start">().get<"column">(), 2);
    EXPECT_EQ(r.get<"end">().get<"line">(), 3);
    EXPECT_EQ(r.get<"end">().get<"column">(), 4);
}

TEST(read_arguments, string_that_is_not_utf8_fails_with_a_message)
{
    // Parsing rejects such strings; a value built in code can still hold them.
    ordered_json arguments = ordered_json::object();
    arguments["position"] = {{"line", 0}, {"column", 0}};
    // C3 opens a two-byte sequence and needs a continuation byte from 80 to BF, but "(" is 28. The
    // reader must report this as a failure text and not let an exception out.
    arguments["text"] = std::string("a\xC3(");
    auto result = read_arguments(arguments, insert_text.parameters());
    EXPECT_FALSE(result.value);
    EXPECT_EQ(result.failure, L"string is not valid UTF-8");
}

} // namespace
