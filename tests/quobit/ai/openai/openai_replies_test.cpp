/*
 * Feeds fixed HTTP replies to the three readers of OpenAI replies and compares the exact value or
 * message that comes back. The first table covers the text shown for a failed status, the second
 * the two readers of successful replies, which get bodies with the same flaw and must report it in
 * the same words. Both tables probe the nesting limit of 256 levels from either side.
 */
#include "quobit/ai/openai/openai_replies.h"

#include "quobit/ai/function_call_response.h"
#include "quobit/ai/message_response.h"
#include "support/nested_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quobit::ai::openai {
namespace {

using support::nested_json;

// Takes the body by value, so the text of a const table row is copied and the row stays as it was.
net::http_response response(int status, std::string body)
{
    return {status, {}, std::move(body)};
}

TEST(openai_replies, error_replies_show_openais_message_or_say_that_they_could_not_be_read)
{
    // An empty `message` means that the reply is no error at all, which differs from an error
    // whose text is empty.
    struct row {
        const char* label;
        int status;
        std::string body;
        std::optional<std::wstring> message;
    };
    // The rows follow the order in which a text is chosen. OpenAI's nested message comes first; a
    // body that cannot be parsed gives the fixed sentence with the status; other JSON gives its
    // own message, the text of a known code, or the whole body after the status. The enclosing
    // object counts as a level, so padding of 255 makes 256 and reads, while 256 makes 257 and
    // does not.
    const std::vector<row> rows = {
        {"nested error", 401,
         R"({"error": {"message": "Incorrect API key provided: sk-ab***yz.", "type": "invalid_request_error",
             "param": null, "code": "invalid_api_key"}})",
         L"Incorrect API key provided: sk-ab***yz."},
        {"nested error of a rate limit", 429,
         R"({"error": {"code": "rate_limit_exceeded", "message": "Rate limit reached for gpt-4o"}})",
         L"Rate limit reached for gpt-4o"},
        {"nested message in UTF-8", 400, "{\"error\": {\"message\": \"Mod\xC3\xA8le inconnu\"}}",
         L"Mod\u00e8le inconnu"},
        {"not JSON", 500, "upstream broke", L"The server sent a reply that could not be read (HTTP 500)"},
        {"HTML 502", 502, "<html><head><title>502 Bad Gateway</title></head><body><h1>502</h1></body></html>",
         L"The server sent a reply that could not be read (HTTP 502)"},
        {"empty body", 503, "", L"The server sent a reply that could not be read (HTTP 503)"},
        {"truncated JSON", 500, R"({"error": {"message": "cut)",
         L"The server sent a reply that could not be read (HTTP 500)"},
        {"error body nested too deeply", 500, "{\"error\": {\"message\": \"deep\"}, \"pad\": " + nested_json(256) + "}",
         L"The server sent a reply that could not be read (HTTP 500)"},
        {"error body nested just deep enough", 500,
         "{\"error\": {\"message\": \"deep\"}, \"pad\": " + nested_json(255) + "}", L"deep"},
        // Other shapes are read as the cloud service's errors are.
        {"top-level message", 401, R"({"message": "bad key"})", L"bad key"},
        {"known code", 404, R"({"code": "NOT_FOUND"})", L"Not found"},
        {"nested error with an empty message", 400, R"({"error": {"message": ""}})",
         L"Server responded with HTTP error 400:\n\n{\"error\": {\"message\": \"\"}}"},
        {"error as a plain string", 400, R"({"error": "no"})",
         L"Server responded with HTTP error 400:\n\n{\"error\": \"no\"}"},
        {"an array", 400, "[1, 2]", L"Server responded with HTTP error 400:\n\n[1, 2]"},
        {"success", 200, R"({"error": {"message": "not an error"}})", std::nullopt},
        {"success without JSON", 204, "", std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // Compares optionals, so a success row passes only if there is no message, not if there is
        // an empty one.
        EXPECT_EQ(openai_error_message(response(r.status, r.body)), r.message);
    }
}

TEST(openai_replies, successful_replies_nested_too_deeply_or_not_json_are_errors)
{
    // Has no enclosing braces, so that the rows can put padding beside it or text after the
    // closing brace.
    const std::string text_output =
        R"("output": [{"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "hi"}]}])";
    struct row {
        const char* label;
        int status;
        std::string responses_body;
        std::string conversation_body;
        std::optional<std::wstring> error; // none: "hi" and the id "c"
    };
    std::vector<row> rows;
    // 255 and 257 lie on either side of the limit. 200000 shows that it also holds at a depth
    // where one recursion per level could exhaust the stack.
    for (const std::size_t depth : {std::size_t(255), std::size_t(257), std::size_t(200000)}) {
        // The enclosing object is the first level, so 255 levels need padding of 254.
        const std::string padding = nested_json(depth - 1);
        // Only the first depth is expected to read. Too deep a body under a success status is
        // "malformed JSON", unlike the sentence with the status that the error table expects for
        // the same flaw.
        rows.push_back({depth == 255       ? "255 levels"
                            : depth == 257 ? "257 levels"
                                           : "200000 levels",
                        200, "{" + text_output + ", \"pad\": " + padding + "}",
                        "{\"id\": \"c\", \"pad\": " + padding + "}",
                        depth <= 256 ? std::nullopt : std::optional<std::wstring>(L"malformed JSON")});
    }
    rows.push_back({"not JSON", 200, "<html>OK</html>", "<html>OK</html>",
                    L"The server sent a reply that could not be read (HTTP 200)"});
    // Uses 201 rather than 200 to show that the message repeats the status of the reply.
    rows.push_back({"empty", 201, "", "", L"The server sent a reply that could not be read (HTTP 201)"});
    rows.push_back({"trailing text", 200, "{" + text_output + "} x", "{\"id\": \"c\"} x",
                    L"The server sent a reply that could not be read (HTTP 200)"});

    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const auto read = read_responses_reply(response(r.status, r.responses_body));
        const auto id = read_conversation_reply(response(r.status, r.conversation_body));
        // Neither reader may return a value beside its error, and both must give the same text.
        if (r.error) {
            EXPECT_FALSE(read.value);
            EXPECT_EQ(read.error, *r.error);
            EXPECT_FALSE(id.value);
            EXPECT_EQ(id.error, *r.error);
            continue;
        }
        // Stops here on failure, because the next line dereferences the value.
        ASSERT_TRUE(read.value);
        // The reader returns the base type. The cast gives null if the text output was read as
        // another kind of response, such as a function call.
        const auto* text = dynamic_cast<const message_response*>(read.value->get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, L"hi");
        EXPECT_EQ(id.value, "c");
    }
}

} // namespace
} // namespace quobit::ai::openai
