/*
 * Checks both directions of the codec: requests written with to_json are compared as JSON text,
 * and replies read with from_json as lists of items or as the exception they raise. Text is
 * converted between wide strings and UTF-8 on the way, and a failed conversion must surface as a
 * std::range_error. The expected messages are exact, including those of nlohmann::json, so a
 * change in that library's wording shows up here as a failure.
 */
#include "quobit/ai/openai/responses_codec.h"

#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace quobit::ai::openai;
using json = nlohmann::ordered_json;

// ordered_json keeps members in the order they were added, so comparing the dumped text checks the
// member order as well as the values.
std::string body_of(const responses_request& request)
{
    json body;
    to_json(body, request);
    return body.dump(4);
}

TEST(responses_codec_write, bare_request_has_only_model_and_input)
{
    // Empty `conversation` and `instructions` are left out of the body altogether, while an empty
    // `input` is still written as [].
    responses_request request;
    request.model = L"gpt-test";
    EXPECT_EQ(body_of(request), R"({
    "model": "gpt-test",
    "input": []
})");
}

TEST(responses_codec_write, members_and_items_stand_in_wire_order)
{
    // The members come out as model, input, conversation, instructions, and the input items in the
    // order they were pushed.
    responses_request request;
    request.model = L"m";
    request.input.push_back(input_message{"user", L""});
    request.input.push_back(function_call_output{"call_\x01\xC3\xA9 7", L"ok"});
    request.conversation = "conv_1";
    request.instructions = L"Be brief.";
    // The empty content stays; the call id goes out byte for byte (escaped
    // only where JSON requires it).
    EXPECT_EQ(body_of(request), R"({
    "model": "m",
    "input": [
        {
            "type": "message",
            "role": "user",
            "content": ""
        },
        {
            "type": "function_call_output",
            "call_id": "call_\u0001é 7",
            "output": "ok"
        }
    ],
    "conversation": "conv_1",
    "instructions": "Be brief."
})");
}

TEST(responses_codec_write, non_ascii_text_is_written_as_raw_utf8)
{
    responses_request request;
    request.model = L"m\u00E9";
    // The characters take two, two, three and four bytes in UTF-8, and the last one is a surrogate
    // pair in UTF-16. The searches below spell out those bytes.
    request.input.push_back(input_message{"user", utf::from_utf16(u"\u00E9\u0436\u4E2D \U0001F600")});
    request.instructions = L"\u2014";
    json body;
    to_json(body, request);
    const std::string text = body.dump(4);
    // The quotes are part of the searched text, so the whole string value has to match and not
    // just a piece of it.
    EXPECT_NE(text.find("\"m\xC3\xA9\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"\xC3\xA9\xD0\xB6\xE4\xB8\xAD \xF0\x9F\x98\x80\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"\xE2\x80\x94\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos) << text;
}

TEST(responses_codec_write, text_that_is_not_utf16_fails_and_leaves_the_body_alone)
{
    struct row {
        const char* label;
        responses_request request;
    };
    // 0xD83D is the first half of a surrogate pair and 0xDE00 a second half. Each stands alone
    // here, so neither string has a UTF-8 form.
    const std::wstring unpaired_high(1, static_cast<wchar_t>(0xD83D));
    const std::wstring unpaired_low = L"a" + std::wstring(1, static_cast<wchar_t>(0xDE00));
    std::vector<row> rows;
    // Each row puts the broken text into a different wide member and keeps the others valid, so a
    // conversion that skips one of them is caught. The braces fill model, input, conversation and
    // instructions in that order.
    rows.push_back({"model", {unpaired_high, {}, "", L""}});
    rows.push_back({"message", {L"m", {input_message{"user", unpaired_low}}, "", L""}});
    rows.push_back({"tool output", {L"m", {function_call_output{"c", unpaired_high}}, "", L""}});
    rows.push_back({"instructions", {L"m", {}, "", unpaired_low}});
    for (const auto& r : rows) {
        // Starts as a string so that any partial write shows. The writer has to convert all its
        // text before it assigns to the body; filling the body member by member would leave half a
        // request behind when a later conversion throws.
        json body = "untouched";
        try {
            to_json(body, r.request);
            ADD_FAILURE() << r.label << ": no failure";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "wstring_convert::to_bytes") << r.label;
        }
        EXPECT_EQ(body, json("untouched")) << r.label;
    }
}

// The items read from a reply, one line each, for comparing.
std::wstring describe(const std::vector<output_item>& items)
{
    std::wstring text;
    for (const auto& item : items) {
        if (const auto* message = std::get_if<message_item>(&item)) {
            // Widens the role byte by byte, which is right only for ASCII. The roles and call ids
            // in these tests are ASCII; the texts are wide already and may hold anything.
            text += L"message " + std::wstring(message->role.begin(), message->role.end()) + L":";
            for (const auto& t : message->texts)
                text += L" [" + t + L"]";
        } else {
            // Relies on an item being either a message or a call. std::get throws
            // std::bad_variant_access for any other kind, so a new kind needs its own branch here.
            const auto& call = std::get<function_call_item>(item);
            text += L"call " + std::wstring(call.call_id.begin(), call.call_id.end()) + L" " + call.name + L" "
                + call.arguments;
        }
        text += L"\n";
    }
    return text;
}

// One reply and its outcome. `items` and `error` exclude each other: a reply either reads
// completely or fails with an exception.
struct read_case {
    const char* label;
    const char* reply;
    // The items as `describe` writes them; ignored when `error` is set.
    std::wstring items;
    // The exception's message; empty when the reply reads.
    std::string error;
};

// Entries of an unknown kind, or with no `type`, are skipped, but a known kind must have all its
// members with the right types. So {"role": "assistant"} is passed over, while {"type": null}
// fails, since a default stands in only for an absent key. A null `output` reads as empty because
// iterating null yields nothing. A string `output` is iterated as a single element, and it is
// value() on that element that fails. One broken entry fails the whole reply, even after a valid
// message.
const std::vector<read_case> read_cases = {
    {"empty output", R"({"output": []})", L"", ""},
    {"null output", R"({"output": null, "id": "resp_1"})", L"", ""},
    {"other kinds skipped, texts in order",
     R"({"output": [{"type": "reasoning", "summary": []},
                    {"type": "message", "role": "assistant", "status": "completed",
                     "content": [{"type": "output_text", "text": "one", "annotations": []},
                                 {"type": "refusal", "refusal": "no"},
                                 {"type": "output_text", "text": "two"}]}]})",
     L"message assistant: [one] [two]\n", ""},
    {"entry without type skipped",
     R"({"output": [{"role": "assistant"}, {"type": "message", "role": "r", "content": []}]})", L"message r:\n", ""},
    {"kinds compare exactly", R"({"output": [{"type": "Message"}, {"type": "function_call "}]})", L"", ""},
    {"message without output text",
     R"({"output": [{"type": "message", "role": "assistant", "content": [{"type": "refusal"}]}]})",
     L"message assistant:\n", ""},
    {"message content null", R"({"output": [{"type": "message", "role": "a", "content": null}]})", L"message a:\n", ""},
    {"message then call, both in order",
     R"({"output": [{"type": "message", "role": "a", "content": [{"type": "output_text", "text": "hi"}]},
                    {"type": "function_call", "call_id": "c1", "name": "get_text", "arguments": "{}"}]})",
     L"message a: [hi]\ncall c1 get_text {}\n", ""},
    {"arguments kept as text",
     R"({"output": [{"type": "function_call", "id": "fc_1", "call_id": "call_9", "name": "insert_text",
                     "arguments": "{\"position\": {\"line\": 0, \"column\": 1}, \"text\": \"x\"}"}]})",
     L"call call_9 insert_text {\"position\": {\"line\": 0, \"column\": 1}, \"text\": \"x\"}\n", ""},
    {"output as object read through its values",
     R"({"output": {"z": {"type": "function_call", "call_id": "c2", "name": "b", "arguments": ""},
                    "a": {"type": "message", "role": "r", "content": {"p": {"type": "output_text", "text": "t"}}}}})",
     L"call c2 b \nmessage r: [t]\n", ""},
    {"non-ascii and non-BMP text",
     "{\"output\": [{\"type\": \"message\", \"role\": \"a\", \"content\": [{\"type\": \"output_text\", \"text\": "
     "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"}]}]}",
     utf::from_utf16(u"message a: [\u00E9\u4E2D\U0001F600]\n"), ""},
    {"reply not an object", R"([1])", L"", "[json.exception.type_error.304] cannot use at() with array"},
    {"no output", R"({"id": "x"})", L"", "[json.exception.out_of_range.403] key 'output' not found"},
    {"output is a string", R"({"output": "x"})", L"", "[json.exception.type_error.306] cannot use value() with string"},
    {"entry not an object", R"({"output": [3]})", L"",
     "[json.exception.type_error.306] cannot use value() with number"},
    {"type null", R"({"output": [{"type": null}]})", L"",
     "[json.exception.type_error.302] type must be string, but is null"},
    {"type a number", R"({"output": [{"type": 1}]})", L"",
     "[json.exception.type_error.302] type must be string, but is number"},
    {"message without role", R"({"output": [{"type": "message", "content": []}]})", L"",
     "[json.exception.out_of_range.403] key 'role' not found"},
    {"role not a string", R"({"output": [{"type": "message", "role": false, "content": []}]})", L"",
     "[json.exception.type_error.302] type must be string, but is boolean"},
    {"message without content", R"({"output": [{"type": "message", "role": "a"}]})", L"",
     "[json.exception.out_of_range.403] key 'content' not found"},
    {"content a string", R"({"output": [{"type": "message", "role": "a", "content": "hello"}]})", L"",
     "[json.exception.type_error.306] cannot use value() with string"},
    {"output text without text",
     R"({"output": [{"type": "message", "role": "a", "content": [{"type": "output_text"}]}]})", L"",
     "[json.exception.out_of_range.403] key 'text' not found"},
    {"text not a string",
     R"({"output": [{"type": "message", "role": "a", "content": [{"type": "output_text", "text": ["x"]}]}]})", L"",
     "[json.exception.type_error.302] type must be string, but is array"},
    {"call without call_id", R"({"output": [{"type": "function_call", "name": "n", "arguments": ""}]})", L"",
     "[json.exception.out_of_range.403] key 'call_id' not found"},
    {"call without name", R"({"output": [{"type": "function_call", "call_id": "c", "arguments": ""}]})", L"",
     "[json.exception.out_of_range.403] key 'name' not found"},
    {"arguments as an object",
     R"({"output": [{"type": "function_call", "call_id": "c", "name": "n", "arguments": {}}]})", L"",
     "[json.exception.type_error.302] type must be string, but is object"},
    {"valid message then broken call fails as a whole",
     R"({"output": [{"type": "message", "role": "a", "content": [{"type": "output_text", "text": "hi"}]},
                    {"type": "function_call", "call_id": "c", "name": "n"}]})",
     L"", "[json.exception.out_of_range.403] key 'arguments' not found"},
};

TEST(responses_codec_read, table)
{
    for (const auto& c : read_cases) {
        SCOPED_TRACE(c.label);
        // Parsed outside the try block, so a typing error in the table's JSON ends the test
        // instead of being taken for an expected failure of the reader.
        const json reply = json::parse(c.reply);
        // A fresh list for each row, so no item of an earlier reply can slip into the comparison.
        std::vector<output_item> items;
        try {
            from_json(reply, items);
            // Reached only when nothing was thrown, so a row that names an error fails here.
            EXPECT_TRUE(c.error.empty()) << "read without the expected failure";
            EXPECT_EQ(describe(items), c.items);
        } catch (const std::exception& e) {
            // Serves rows of both sorts: an unexpected exception is compared with the empty
            // `error` and fails, showing its message.
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

TEST(responses_codec_read, order_of_an_output_object_is_the_order_of_the_reply)
{
    // The parser keeps the members in the order of the text, so "b" comes first.
    const json reply = json::parse(R"({"output": {"b": {"type": "function_call", "call_id": "1", "name": "x",
        "arguments": ""}, "a": {"type": "function_call", "call_id": "2", "name": "y", "arguments": ""}}})");
    std::vector<output_item> items;
    from_json(reply, items);
    // Plain nlohmann::json sorts its keys and would put "a" first, giving call 2 before call 1.
    // This fails if the reader or the test stops using ordered_json.
    EXPECT_EQ(describe(items), L"call 1 x \ncall 2 y \n");
}

TEST(responses_codec_read, text_that_is_not_utf8_fails_the_reply)
{
    // A value the parser would reject cannot reach the reader; one built in
    // memory can, and its conversion fails.
    json reply = json::parse(R"({"output": [{"type": "message", "role": "a", "content": [{"type": "output_text"}]}]})");
    // 0xC3 opens a two-byte sequence, but "(" is no continuation byte. The assignment also creates
    // the `text` member, which the parsed reply above does not have.
    reply["output"][0]["content"][0]["text"] = std::string("\xC3(");
    std::vector<output_item> items;
    try {
        from_json(reply, items);
        ADD_FAILURE() << "no failure";
    } catch (const std::range_error& e) {
        // The conversion error reaches the caller unchanged and is not wrapped in a JSON
        // exception.
        EXPECT_STREQ(e.what(), "wstring_convert::from_bytes");
    }
}

} // namespace
