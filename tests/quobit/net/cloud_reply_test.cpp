/*
 * Checks the helpers beneath the reply readers: writing bodies, converting between wide text and
 * UTF-8, strict parsing, reading single fields, encoding path segments and making request ids. The
 * last test joins the pieces, feeding whole http_reply values to read_json_reply and
 * read_bool_reply and following the status and code into the async_result. Expected bytes are
 * spelled as escapes, so the outcome does not depend on the encoding of the source.
 */
#include "quobit/net/cloud_reply.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace quobit::net {
namespace {

using nlohmann::json;

TEST(cloud_reply, body_is_indented_sorted_and_keeps_utf8)
{
    // A default json is null and becomes an object at the first keyed write. The keys go in
    // unsorted so that the sorted output proves something.
    json body;
    set_text_field(body, L"J\u00fcrgen \"quoted\"");
    body["prompt"] = "first";
    body["list"] = json::array();
    body["empty"] = json::object();
    EXPECT_EQ(serialize_body(body),
              "{\n"
              "    \"empty\": {},\n"
              "    \"list\": [],\n"
              "    \"prompt\": \"first\",\n"
              "    \"text\": \"J\xC3\xBCrgen \\\"quoted\\\"\"\n"
              "}");
}

TEST(cloud_reply, body_writing_replaces_bytes_that_are_not_utf8)
{
    // The byte FF cannot occur in UTF-8, and nlohmann's dump throws on it by default. The expected
    // text has U+FFFD, the bytes EF BF BD, in its place.
    const json body = {{"callId", std::string("c\xFF")}};
    EXPECT_EQ(serialize_body(body), "{\n    \"callId\": \"c\xEF\xBF\xBD\"\n}");
}

TEST(cloud_reply, wide_text_survives_utf8_both_ways)
{
    // The character U+1F44B is spelled as its surrogate pair D83D DC4B, and the pair must become
    // the single four-byte sequence F0 9F 91 8B, not two sequences of three bytes.
    const std::wstring text = {L'a', L'\u00e9', wchar_t(0xD83D), wchar_t(0xDC4B), L'z'};
    EXPECT_EQ(to_utf8(text), "a\xC3\xA9\xF0\x9F\x91\x8Bz");
    EXPECT_EQ(from_utf8(to_utf8(text)), text);
    // The two directions replace differently: a bad byte becomes U+FFFD in wide text, a lone
    // surrogate becomes a question mark in UTF-8.
    EXPECT_EQ(from_utf8("ok\xFF"), L"ok\uFFFD");
    EXPECT_EQ(to_utf8(std::wstring(1, wchar_t(0xD800))), "?") << "a lone surrogate does not throw";
}

TEST(cloud_reply, parse_accepts_exactly_one_json_text)
{
    struct row {
        std::string body;
        bool ok;
    };
    // White space around the value is fine, but a second value, trailing text, comments and bytes
    // that are not UTF-8, even inside a string, are refused. An empty body is malformed too, while
    // null is a valid value.
    const std::vector<row> rows = {{"null", true},      {" {\"a\": 1}\n", true}, {"[]", true},
                                   {"", false},         {"{\"a\": ", false},     {"{} {}", false},
                                   {"{} // c", false},  {"/* c */ {}", false},   {"\xFF", false},
                                   {"\"\xFF\"", false}, {"{\"a\": 1}x", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        const read_result<json> parsed = parse_json_body(r.body);
        EXPECT_EQ(static_cast<bool>(parsed), r.ok);
        if (!r.ok) {
            EXPECT_EQ(parsed.error(), "malformed JSON");
        }
    }
}

TEST(cloud_reply, field_readers_name_the_missing_or_mistyped_field)
{
    struct row {
        const char* body;
        std::string string_result; // of read_string_field(body, "name")
        std::string id_result; // of read_id_field(body)
    };
    // A value that is not an object, such as null or an array, reports the field as missing; a
    // field that is present but null is mistyped. An id must be written as an integer, so 7.0 and
    // 1e3 are refused although they are whole, and 4294967295 comes back as -1, its low 32 bits
    // read as an int.
    const std::vector<row> rows = {
        {R"({"name": "n", "id": 7})", "=n", "=7"},
        {"null", "missing field: \"name\"", "missing field: \"id\""},
        {R"([{"name": "n", "id": 1}])", "missing field: \"name\"", "missing field: \"id\""},
        {R"({"name": null, "id": 7.0})", "field \"name\" must be a string", "field \"id\" must be an integer"},
        {R"({"name": 5, "id": "7"})", "field \"name\" must be a string", "field \"id\" must be an integer"},
        {R"({"name": "", "id": null})", "=", "field \"id\" must be an integer"},
        {R"({"id": 1e3})", "missing field: \"name\"", "field \"id\" must be an integer"},
        {R"({"id": -4})", "missing field: \"name\"", "=-4"},
        {R"({"id": 4294967295})", "missing field: \"name\"", "=-1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        const json value = json::parse(r.body);
        const read_result<std::string> name = read_string_field(value, "name");
        EXPECT_EQ(name ? "=" + *name : name.error(), r.string_result);
        const read_result<int> id = read_id_field(value);
        EXPECT_EQ(id ? "=" + std::to_string(*id) : id.error(), r.id_result);
    }
}

TEST(cloud_reply, path_segment_keeps_only_unreserved_characters)
{
    EXPECT_EQ(encode_path_segment("chat-01._~AZaz09"), "chat-01._~AZaz09");
    // A space becomes %20, not a plus sign, and the percent sign is encoded as well, so text that
    // looks encoded already is encoded again.
    EXPECT_EQ(encode_path_segment("a/b?c#d%e f"), "a%2Fb%3Fc%23d%25e%20f");
    EXPECT_EQ(encode_path_segment("\xC3\xA9"), "%C3%A9");
    // The explicit length is needed because the string starts with a NUL, which would otherwise
    // end it at once.
    EXPECT_EQ(encode_path_segment(std::string("\0\n", 2)), "%00%0A");
}

TEST(cloud_reply, request_ids_are_fresh_lower_case_uuids)
{
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    const std::string first = new_request_id();
    const std::string second = new_request_id();
    // regex_match must cover the whole string, so braces or upper-case digits would fail.
    EXPECT_TRUE(std::regex_match(first, uuid)) << first;
    EXPECT_TRUE(std::regex_match(second, uuid)) << second;
    EXPECT_NE(first, second);
}

TEST(cloud_reply, error_code_is_read_only_from_a_json_object)
{
    EXPECT_EQ(error_code(R"({"code": "X", "message": "m"})"), "X");
    EXPECT_EQ(error_code(R"({"code": 5})"), std::nullopt);
    EXPECT_EQ(error_code(R"(["code"])"), std::nullopt);
    EXPECT_EQ(error_code("code: X"), std::nullopt);
    EXPECT_EQ(error_code(""), std::nullopt);
}

// Callers tell "not there" from "not now" by what the service said, never by
// the text meant for the user.
TEST(cloud_reply, a_refusal_carries_its_status_and_code_beside_the_message)
{
    struct row {
        const char* what;
        http_reply reply;
        std::wstring error;
        // 0 when the failure is not an HTTP refusal. That includes the unreadable success,
        // although its reply came with status 200.
        int status;
        std::string code;
    };
    const auto answered = [](int status, std::string body) {
        http_response response;
        response.status = status;
        response.body = std::move(body);
        // An empty error beside a response stands for an answered request; the "no reply" row has
        // the reverse, an error and no response.
        return http_reply{std::wstring(), response};
    };
    const row rows[] = {
        {"coded refusal", answered(404, R"({"code": "NOT_FOUND", "message": "gone"})"), L"Not found", 404, "NOT_FOUND"},
        {"bare refusal", answered(503, ""), L"Server responded with HTTP error 503", 503, ""},
        {"no reply", http_reply{L"Connection refused", std::nullopt}, L"Connection refused", 0, ""},
        {"unreadable success", answered(200, "{"), L"malformed JSON", 0, ""},
    };
    for (const row& r : rows) {
        // The record reader given here cannot fail, so each error must arise before it is reached.
        const async::async_result<int> read =
            read_json_reply<int>(r.reply, [](const json&) -> read_result<int> { return 1; });
        EXPECT_FALSE(read.value) << r.what;
        EXPECT_EQ(read.error, r.error) << r.what;
        EXPECT_EQ(read.status, r.status) << r.what;
        EXPECT_EQ(read.code, r.code) << r.what;

        const async::async_result<bool> yes_or_no = read_bool_reply(r.reply);
        // Only the two refusals are compared, since this test settles nothing about how a
        // yes-or-no reader takes a 200 or a missing reply.
        if (r.status != 0) {
            EXPECT_EQ(yes_or_no.status, r.status) << r.what;
            EXPECT_EQ(yes_or_no.code, r.code) << r.what;
        }
    }
}

} // namespace
} // namespace quobit::net
