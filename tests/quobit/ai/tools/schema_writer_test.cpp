/*
 * Checks the JSON schema that is written for tool definitions, comparing whole strings so that the
 * order of keys is tested as well as their content. The tests build small definitions from the
 * parameter, member and object templates and pass them to tool_def_to_json, parameter_to_json or
 * type_to_json. Two local types stand in where the tests need an array and a kind the writer has
 * no case for. The last tests cover text that needs surrogate pairs and text that cannot be
 * converted.
 */
#include "quobit/ai/tools/schema_writer.h"

#include "quobit/ai/tools/abstract_array.h"
#include "quobit/ai/tools/boolean.h"
#include "quobit/ai/tools/integer.h"
#include "quobit/ai/tools/member.h"
#include "quobit/ai/tools/number.h"
#include "quobit/ai/tools/object.h"
#include "quobit/ai/tools/parameter.h"
#include "quobit/ai/tools/string.h"
#include "quobit/ai/tools/tool_def.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace quobit::ai::tools;
using nlohmann::ordered_json;

// An array type; no tool of the program uses one.
template <class T>
class array_of : public abstract_array {
public:
    // The pointer refers to a member, so it is valid only as long as the array type itself.
    const abstract_type* item_type() const override { return &item_; }

private:
    // Built by default, so an item type carries no descriptions of its own members.
    T item_;
};

// A type of a kind that the writer does not know.
class unknown_type : public abstract_type {};

// Writes without spaces or line breaks, and ordered_json keeps keys in insertion order, so a plain
// string comparison is exact.
std::string dump(const ordered_json& value)
{
    return value.dump();
}

TEST(schema_writer, tool_without_parameters_has_exactly_three_keys)
{
    // A tool without parameters gets no "parameters" key, not an empty object. Its description is
    // written even when empty, unlike that of a parameter.
    EXPECT_EQ(dump(tool_def_to_json(tool_def<"ping">(L"Checks the line."))),
              R"({"type":"function","name":"ping","description":"Checks the line."})");
    EXPECT_EQ(dump(tool_def_to_json(tool_def<"ping">(L""))), R"({"type":"function","name":"ping","description":""})");
}

TEST(schema_writer, parameters_keep_declaration_order_and_are_all_required)
{
    // The names are not in alphabetical order, so any sorting of the keys would show. The empty
    // description of "alpha" must leave no key behind.
    const tool_def<"t", parameter<string>, parameter<integer>, parameter<number>, parameter<boolean>> def(
        L"d", parameter<string>(L"zeta", L"last letter"), parameter<integer>(L"alpha", L""),
        parameter<number>(L"mid", L"\u00e9"), parameter<boolean>(L"flag", L"on or off"));
    // The two bytes of the accented letter sit in an ordinary literal of their own because raw
    // literals do not process escapes.
    EXPECT_EQ(dump(tool_def_to_json(def)),
              R"({"type":"function","name":"t","description":"d","parameters":{"type":"object","properties":{)"
              R"("zeta":{"type":"string","description":"last letter"},"alpha":{"type":"integer"},)"
              R"("mid":{"type":"number","description":")"
              "\xC3\xA9"
              R"("},)"
              R"("flag":{"type":"boolean","description":"on or off"}},)"
              R"("required":["zeta","alpha","mid","flag"]}})");
}

TEST(schema_writer, object_and_array_types)
{
    using inner = object<member<"b", integer>, member<"a", string>>;
    // Covers an object inside an object, an array of objects and an object without members.
    const object<member<"first", inner>, member<"list", array_of<inner>>, member<"none", object<>>> type(
        member<"first", inner>(L"the first", inner(member<"b", integer>(L"bee"), member<"a", string>())),
        member<"list", array_of<inner>>(L"items"), member<"none", object<>>());
    // The description of a member follows the keys of its type, after "required" or "items". The
    // same inner type shows "bee" where it was given and nothing inside the array, whose item is
    // built by default. An object without members still writes empty "properties" and "required".
    EXPECT_EQ(dump(type_to_json(type)),
              R"({"type":"object","properties":{)"
              R"("first":{"type":"object","properties":{"b":{"type":"integer","description":"bee"},)"
              R"("a":{"type":"string"}},"required":["b","a"],"description":"the first"},)"
              R"("list":{"type":"array","items":{"type":"object","properties":{"b":{"type":"integer"},)"
              R"("a":{"type":"string"}},"required":["b","a"]},"description":"items"},)"
              R"("none":{"type":"object","properties":{},"required":[]}},)"
              R"("required":["first","list","none"]})");
}

TEST(schema_writer, unknown_kind_gives_null_and_a_description_alone)
{
    // An unknown kind is written as null and does not throw. Adding a description turns that null
    // into an object with one key; with an empty description it stays null. As a member it is
    // still listed as required.
    EXPECT_TRUE(type_to_json(unknown_type()).is_null());
    EXPECT_EQ(dump(parameter_to_json(parameter<unknown_type>(L"p", L"what"))), R"({"description":"what"})");
    EXPECT_EQ(dump(parameter_to_json(parameter<unknown_type>(L"p", L""))), "null");
    EXPECT_EQ(dump(type_to_json(object<member<"m", unknown_type>>(member<"m", unknown_type>(L"x")))),
              R"({"type":"object","properties":{"m":{"description":"x"}},"required":["m"]})");
}

TEST(schema_writer, same_key_twice_replaces_in_place_and_is_required_twice)
{
    const tool_def<"t", parameter<string>, parameter<integer>, parameter<boolean>> def(
        L"", parameter<string>(L"a", L""), parameter<integer>(L"b", L""), parameter<boolean>(L"a", L""));
    // The third parameter overwrites the value under "a" but keeps the first one's place, so "a"
    // is boolean and still precedes "b". The required list is appended to once per parameter,
    // which gives a, b, a.
    EXPECT_EQ(dump(tool_def_to_json(def)["parameters"]),
              R"({"type":"object","properties":{"a":{"type":"boolean"},"b":{"type":"integer"}},)"
              R"("required":["a","b","a"]})");
}

TEST(schema_writer, characters_outside_the_plane_are_written)
{
    const tool_def<"t", parameter<string>> def(utf::from_utf16(u"smile \U0001F600"),
                                               parameter<string>(utf::from_utf16(u"\U0001F600"), L""));
    const ordered_json json = tool_def_to_json(def);
    // The surrogate pair must come out as one four-byte sequence, both in a value and, below, in a
    // property name.
    EXPECT_EQ(json["description"].get<std::string>(), "smile \xF0\x9F\x98\x80");
    EXPECT_TRUE(json["parameters"]["properties"].contains("\xF0\x9F\x98\x80"));
}

TEST(schema_writer, unpaired_surrogate_fails_with_the_conversion_error)
{
    // D800 is a high surrogate with no low one after it, so it has no UTF-8 form.
    const tool_def<"t"> def(std::wstring(1, wchar_t(0xD800)));
    try {
        // Without the explicit failure below, a call that did not throw would skip the catch block
        // and the test would pass.
        tool_def_to_json(def);
        ADD_FAILURE() << "no error";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "wstring_convert::to_bytes");
    }
}

} // namespace
