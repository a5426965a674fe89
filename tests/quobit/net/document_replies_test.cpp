/*
 * Covers both directions of the document requests: the multipart upload and JSON update bodies
 * going out, and the record, list and content replies coming back. Small helpers turn each outcome
 * into one line of text, so a table row can state a whole record or an error in the same column.
 * Size and time have tables of their own, because they are converted from JSON numbers that may be
 * fractional, negative or beyond the range of the target type.
 */
#include "quobit/net/document_replies.h"

#include "support/cloud_record_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quobit::net {
namespace {

using nlohmann::json;
using support::bytes_of;
using support::describe;

// Builds a reply that was answered: the response is set and the error keeps its default, whatever
// the status.
http_reply reply(int status, std::string body)
{
    http_reply result;
    result.value = http_response{status, {}, std::move(body)};
    return result;
}

// Folds success and failure into one string; the "error: " prefix keeps the two apart.
std::string read(const char* body)
{
    read_result<cloud_client::document> document = read_document(json::parse(body));
    return document ? describe(*document) : "error: " + document.error();
}

TEST(document_replies, multipart_body_byte_for_byte)
{
    // The content holds a NUL and a line break on purpose, and the explicit length keeps the bytes
    // after the NUL. They must reach the body unchanged.
    const std::string body = multipart_body("B", "Notes \xC3\xA9", bytes_of(std::string("a\0\r\nb", 5)), "text/plain");
    // Each part opens with "--" and the boundary, and a blank line divides its headers from its
    // content. The closing boundary has two more dashes at its end. The name travels twice, as a
    // field of its own and as the file name.
    const std::string expected =
        std::string("--B\r\n"
                    "Content-Disposition: form-data; name=\"name\"\r\n"
                    "\r\n"
                    "Notes \xC3\xA9\r\n"
                    "--B\r\n"
                    "Content-Disposition: form-data; name=\"file\"; filename=\"Notes \xC3\xA9\"\r\n"
                    "Content-Type: text/plain\r\n"
                    "\r\n")
        + std::string("a\0\r\nb", 5) + "\r\n--B--\r\n";
    EXPECT_EQ(body, expected);
}

TEST(document_replies, file_name_cannot_end_its_quotes_escape_them_or_start_a_header)
{
    EXPECT_EQ(multipart_filename("plain \xC3\xA9.txt"), "plain \xC3\xA9.txt");
    // A quote would end the quoted file name and a line break would end the header line, so both
    // are written as percent codes and the rest stays ordinary text on the same line.
    EXPECT_EQ(multipart_filename("a\"b\r\nX-Injected: 1"), "a%22b%0D%0AX-Injected: 1");
    // A backslash becomes %5C but a percent sign is left alone, so "100%\" turns into "100%%5C"
    // and the result cannot be decoded without doubt.
    EXPECT_EQ(multipart_filename("100%\\"), "100%%5C");
    EXPECT_EQ(multipart_filename("a\\\"\\"), "a%5C%22%5C");
    // The part "name" keeps the name as it is.
    const std::string body = multipart_body("B", "a\"b", {}, "text/plain");
    // Here the name is part content after the blank line, where a quote has no special meaning.
    EXPECT_NE(body.find("\r\n\r\na\"b\r\n--B\r\n"), std::string::npos);
    EXPECT_NE(body.find("filename=\"a%22b\"\r\n"), std::string::npos);
}

TEST(document_replies, boundaries_are_fresh_and_56_characters)
{
    const std::string first = new_multipart_boundary();
    const std::string second = new_multipart_boundary();
    // The fixed prefix takes 20 of the 56 characters, which leaves 36 for the part that makes two
    // boundaries differ.
    EXPECT_EQ(first.size(), 56u);
    EXPECT_EQ(first.rfind("----quobit-boundary-", 0), 0u);
    EXPECT_NE(first, second);
}

TEST(document_replies, update_body_always_names_the_chat)
{
    // The two absent values are treated differently: a missing name drops its key, a missing chat
    // is written as null. A body meant only to rename therefore still carries a null chat unless
    // the caller passes the id.
    EXPECT_EQ(serialize_body(update_document_body(std::nullopt, std::nullopt)),
              "{\n    \"associatedChatSessionId\": null\n}");
    EXPECT_EQ(serialize_body(update_document_body(L"R\u00e9", std::nullopt)),
              "{\n    \"associatedChatSessionId\": null,\n    \"name\": \"R\xC3\xA9\"\n}");
    EXPECT_EQ(serialize_body(update_document_body(std::nullopt, L"c-1")),
              "{\n    \"associatedChatSessionId\": \"c-1\"\n}");
    // An empty string is a value, not an absence, so both keys are written.
    EXPECT_EQ(update_document_body(L"", L""), json::parse(R"({"associatedChatSessionId": "", "name": ""})"));
}

TEST(document_replies, record_table)
{
    struct row {
        const char* body;
        std::string read;
    };
    // A chat id that is null or absent means no chat, but one of another type fails the record.
    // Unknown keys such as "other" are ignored. The id 5.0 is refused although it is whole.
    const std::vector<row> rows = {
        {R"({"id": 5, "name": "N", "contentType": "text/plain", "sizeBytes": 3, "updatedAt": 1735689600})",
         "5 N text/plain 3B t=1735689600 chat=none"},
        {R"({"id": 5, "name": "N", "contentType": "t", "sizeBytes": 3, "updatedAt": 1, "associatedChatSessionId": null,
             "other": [1]})",
         "5 N t 3B t=1 chat=none"},
        {R"({"id": 5, "name": "N", "contentType": "t", "sizeBytes": 3, "updatedAt": 1, "associatedChatSessionId": "c"})",
         "5 N t 3B t=1 chat=c"},
        {R"({"id": 5, "name": "N", "contentType": "t", "sizeBytes": 3, "updatedAt": 1, "associatedChatSessionId": 12})",
         "error: field \"associatedChatSessionId\" must be a string"},
        {R"({"id": 5.0, "name": "N", "contentType": "t", "sizeBytes": 3, "updatedAt": 1})",
         "error: field \"id\" must be an integer"},
        {R"({"name": "N", "contentType": "t", "sizeBytes": 3, "updatedAt": 1})", "error: missing field: \"id\""},
        {R"({"id": 5, "contentType": "t", "sizeBytes": 3, "updatedAt": 1})", "error: missing field: \"name\""},
        {R"({"id": 5, "name": 1, "contentType": "t", "sizeBytes": 3, "updatedAt": 1})",
         "error: field \"name\" must be a string"},
        {R"({"id": 5, "name": "N", "sizeBytes": 3, "updatedAt": 1})", "error: missing field: \"contentType\""},
        {R"({"id": 5, "name": "N", "contentType": null, "sizeBytes": 3, "updatedAt": 1})",
         "error: field \"contentType\" must be a string"},
        {R"({"id": 5, "name": "N", "contentType": "t", "updatedAt": 1})", "error: missing field: \"sizeBytes\""},
        {R"({"id": 5, "name": "N", "contentType": "t", "sizeBytes": "3", "updatedAt": 1})",
         "error: field \"sizeBytes\" must be a number"},
        {R"({"id": 5, "name": "N", "contentType": "t", "sizeBytes": 3})", "error: missing field: \"updatedAt\""},
        {R"({"id": 5, "name": "N", "contentType": "t", "sizeBytes": 3, "updatedAt": "2025-01-01"})",
         "error: field \"updatedAt\" must be a timestamp number"},
        // The first failing key decides.
        {R"({"id": 5, "sizeBytes": "x", "updatedAt": "y", "associatedChatSessionId": 1})",
         "error: missing field: \"name\""},
        {R"({"id": 5, "name": "N", "contentType": "t", "sizeBytes": true, "updatedAt": "y"})",
         "error: field \"sizeBytes\" must be a number"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.body);
        // The whole record is compared, so a field that slips into another one's place is caught
        // as well.
        EXPECT_EQ(read(r.body), r.read);
    }
}

TEST(document_replies, size_is_cut_toward_zero_then_held_to_its_range)
{
    struct row {
        const char* value;
        std::uint64_t size;
    };
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The fraction goes first, then the range applies: 10.9 gives 10, -1.5 becomes -1 and then 0,
    // and 1e30 stops at the maximum. The range has to be checked before the conversion, because
    // casting a floating-point value that does not fit an integer type is undefined in C++.
    // 18446744073709551616 is one above the maximum and is held to it.
    const std::vector<row> rows = {
        {"10.9", 10},
        {"0.5", 0},
        {"-1", 0},
        {"-1.5", 0},
        {"-0.0", 0},
        {"1e30", max},
        {"18446744073709551615", max},
        {"18446744073709551616", max},
        {"-9223372036854775808", 0},
        {"4294967296", 4294967296u},
        {"1e3", 1000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(size_from_number(json::parse(r.value)), r.size);
    }
}

TEST(document_replies, update_time_is_cut_toward_zero_then_held_to_its_range)
{
    using std::chrono::nanoseconds;
    struct row {
        const char* value;
        // The expected time since the epoch in nanoseconds, while the JSON value counts seconds.
        std::int64_t nanoseconds;
    };
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // 1e12 seconds would be 1e21 nanoseconds, above the 64-bit limit of about 9.2e18, so the time
    // is held at the maximum. 2.0000000015 seconds are 2000000001.5 nanoseconds and lose the half;
    // the negative twin gives -2000000001, where rounding down would give -2000000002.
    const std::vector<row> rows = {
        {"1.5", 1500000000},
        {"-1.5", -1500000000},
        {"1e12", max},
        {"-1e12", min},
        {"0", 0},
        {"1735689600", 1735689600000000000},
        {"2.0000000015", 2000000001},
        {"-2.0000000015", -2000000001},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        // The time is checked through a full record, so the other fields must be valid or the read
        // would fail for a different reason. The row's text is pasted in unquoted to stay a JSON
        // number.
        const std::string body =
            std::string(R"({"id": 1, "name": "N", "contentType": "t", "sizeBytes": 0, "updatedAt": )") + r.value + "}";
        read_result<cloud_client::document> document = read_document(json::parse(body));
        ASSERT_TRUE(document) << document.error();
        // The tick of system_clock depends on the standard library, so the expected value is cut
        // to it in the same way. With ticks of 100 nanoseconds, 2000000001 becomes 20000000 ticks.
        const auto expected =
            std::chrono::duration_cast<std::chrono::system_clock::duration>(nanoseconds(r.nanoseconds));
        EXPECT_EQ(document->update_time.time_since_epoch(), expected);
    }
}

TEST(document_replies, list_table)
{
    struct row {
        const char* body;
        std::string read;
    };
    // Null and an empty object give an empty list, while a bare string or number is taken as one
    // record and fails for want of an id. An array keeps its order; an object's values come in key
    // order, so "x" with id 2 precedes "y" with id 1. One bad record fails the whole list.
    const std::vector<row> rows = {
        {"[]", "[]"},
        {"{}", "[]"},
        {"null", "[]"},
        {R"("text")", "error: missing field: \"id\""},
        {"3", "error: missing field: \"id\""},
        {R"([{"id": 1, "name": "a", "contentType": "t", "sizeBytes": 1, "updatedAt": 2},
             {"id": 2, "contentType": "t", "sizeBytes": 1, "updatedAt": 2}])",
         "error: missing field: \"name\""},
        {R"([{"id": 2, "name": "b", "contentType": "t", "sizeBytes": 1, "updatedAt": 2},
             {"id": 1, "name": "a", "contentType": "t", "sizeBytes": 1, "updatedAt": 2}])",
         "[2 b t 1B t=2 chat=none | 1 a t 1B t=2 chat=none]"},
        {R"({"y": {"id": 1, "name": "a", "contentType": "t", "sizeBytes": 1, "updatedAt": 2},
             "x": {"id": 2, "name": "b", "contentType": "t", "sizeBytes": 1, "updatedAt": 2}})",
         "[2 b t 1B t=2 chat=none | 1 a t 1B t=2 chat=none]"},
        {"", "error: malformed JSON"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.body);
        EXPECT_EQ(describe(read_document_list_reply(reply(200, r.body))), r.read);
    }
}

TEST(document_replies, empty_success_body_is_content_but_no_record)
{
    // A stored document may be empty, so an empty body with status 200 is a valid result of zero
    // bytes.
    EXPECT_EQ(describe(read_document_content_reply(reply(200, ""))), "bytes ''");
    // Content is neither parsed nor decoded: FF, NUL and a lone brace come back as they are.
    EXPECT_EQ(describe(read_document_content_reply(reply(200, std::string("\xFF\0{", 3)))),
              "bytes '" + std::string("\xFF\0{", 3) + "'");
    // The same empty body is an error here, because a record has to be JSON.
    EXPECT_EQ(describe(read_document_reply(reply(200, ""))), "error: malformed JSON");
    // An error status ends every reply with the service's message, never a record message.
    const std::string not_found = R"({"code": "NOT_FOUND", "message": "gone"})";
    // The status is looked at before the body is used. Otherwise the error body would be returned
    // as the document's bytes here, and the readers below would complain of a missing id.
    EXPECT_EQ(describe(read_document_content_reply(reply(404, not_found))), "error: Not found");
    EXPECT_EQ(describe(read_document_reply(reply(404, not_found))), "error: Not found");
    EXPECT_EQ(describe(read_document_list_reply(reply(404, not_found))), "error: Not found");
}

} // namespace
} // namespace quobit::net
