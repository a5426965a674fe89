/*
 * Pins the JSON written for tools requests and the records read back from tools, create-chat and
 * chat-log replies. Outgoing bodies are compared either as serialized text, which also fixes
 * indentation and key order, or as JSON values, where the order of items still counts. The reading
 * tests are tables: a row's body goes through json::parse to one reader, and the read_result must
 * hold the expected record or the exact error text. Rows share no state, so one can be added or
 * dropped on its own.
 */
#include "quobit/net/chat_replies.h"

#include "utf/qt_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::net {
namespace {

using nlohmann::json;
using tools_response = cloud_client::tools_message_response;

// The detour through QString makes the result UTF-8, so wide fields can be joined with narrow
// error texts in one expected string.
std::string narrow(const std::wstring& text)
{
    return utf::to_qstring(text).toStdString();
}

TEST(chat_replies, tools_bodies_hold_one_item_and_no_instructions)
{
    // With no earlier results the array holds the message alone. The text comparison depends on
    // nlohmann::json keeping object keys sorted, which puts "content" before "role" and "type".
    EXPECT_EQ(serialize_body(tools_message_body({}, L"Hi", cloud_client::access_mode::write)),
              R"({
    "access_mode": "write",
    "items": [
        {
            "content": "Hi",
            "role": "user",
            "type": "message"
        }
    ]
})");
    // The call id is passed in as UTF-8 bytes and must come out as the same bytes, while the tool
    // name and content start as wide text. An ordinary literal is used because a raw one would not
    // turn \xC3\xA9 into bytes.
    EXPECT_EQ(serialize_body(tool_result_body("c\xC3\xA9", L"get_text", L"error: no", cloud_client::access_mode::none)),
              "{\n"
              "    \"access_mode\": \"none\",\n"
              "    \"items\": [\n"
              "        {\n"
              "            \"callId\": \"c\xC3\xA9\",\n"
              "            \"content\": \"error: no\",\n"
              "            \"toolName\": \"get_text\",\n"
              "            \"type\": \"tool_result\"\n"
              "        }\n"
              "    ]\n"
              "}");
    EXPECT_STREQ(access_mode_text(cloud_client::access_mode::read), "read");
}

// Calls that an earlier turn left without a result are answered ahead of the
// message, in the same request, in their order.
TEST(chat_replies, a_tools_message_carries_earlier_results_before_the_message)
{
    const std::vector<cloud_client::tool_result> earlier = {
        {"c1", L"get_text", L"error: the turn was stopped"},
        {"c\xC3\xA9", L"insert_text", L"error: The server did not answer in time"},
    };
    EXPECT_EQ(tools_message_body(earlier, L"Hi", cloud_client::access_mode::read),
              nlohmann::json::parse(R"({"access_mode": "read", "items": [
                  {"type": "tool_result", "callId": "c1", "toolName": "get_text",
                   "content": "error: the turn was stopped"},
                  {"type": "tool_result", "callId": "c\u00e9", "toolName": "insert_text",
                   "content": "error: The server did not answer in time"},
                  {"type": "message", "role": "user", "content": "Hi"}]})"));
}

TEST(chat_replies, tools_response_table)
{
    // Members left out of a row keep their defaults, so a message row also checks that the tool
    // name, call id and arguments stay empty.
    struct row {
        std::string body;
        std::string error; // empty: read
        // 0 for a body of type "message", 1 for "tool_call".
        int type = 0;
        std::wstring content;
        std::wstring tool_name;
        std::string call_id;
        std::wstring arguments;
    };
    // A message takes the first usable string: content 5 is passed over for text "t", "answer"
    // wins over "text", and no string at all gives empty content, not an error. Arguments are kept
    // as compact JSON text, so {"b": 1, "a": "x"} becomes {"a":"x","b":1}, the string "{}" keeps
    // its quotes and null becomes the word null; only a missing key is refused. The row without
    // both callId and arguments reports callId, which fixes the order of those two checks.
    const std::vector<row> rows = {
        {R"({"type": "message", "content": "done"})", "", 0, L"done"},
        {R"({"type": "message"})", "", 0, L""},
        {R"({"type": "message", "content": 5, "text": "t"})", "", 0, L"t"},
        {R"({"type": "message", "answer": "a", "text": "t"})", "", 0, L"a"},
        {R"({"type": "tool_call", "toolName": "get_text", "callId": "c1", "arguments": {"b": 1, "a": "x"}})", "", 1,
         L"", L"get_text", "c1", LR"({"a":"x","b":1})"},
        {R"({"type": "tool_call", "toolName": "t", "callId": "c", "arguments": "{}"})", "", 1, L"", L"t", "c",
         LR"("{}")"},
        {R"({"type": "tool_call", "toolName": "t", "callId": "c", "arguments": null})", "", 1, L"", L"t", "c", L"null"},
        {R"({"type": "tool_call", "toolName": "t", "callId": "c", "arguments": ["\u00e9"]})", "", 1, L"", L"t", "c",
         L"[\"\u00e9\"]"},
        {R"({"type": "tool_call", "toolName": "t", "callId": "c"})", "missing field: \"arguments\""},
        {R"({"type": "tool_call", "toolName": "t"})", "missing field: \"callId\""},
        {R"({"type": "tool_call", "callId": "c", "arguments": {}})", "missing field: \"toolName\""},
        {R"({"type": "tool_call", "toolName": "t", "callId": 3, "arguments": {}})",
         "field \"callId\" must be a string"},
        {R"({"type": "Message"})", "unknown tools response type: Message"},
        {R"({"type": 1})", "field \"type\" must be a string"},
        {R"([{"type": "message"}])", "missing field: \"type\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        const read_result<tools_response> read = read_tools_message_response(json::parse(r.body));
        // The loop must move on after a refusal, since the checks below dereference a record that
        // a failed read does not have.
        if (!r.error.empty()) {
            EXPECT_FALSE(read);
            EXPECT_EQ(read.error(), r.error);
            continue;
        }
        // An assertion that ends the test, not just an expectation, because the next lines
        // dereference the result.
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->type, r.type);
        EXPECT_EQ(read->content, r.content);
        EXPECT_EQ(read->tool_name, r.tool_name);
        EXPECT_EQ(read->call_id, r.call_id);
        EXPECT_EQ(read->arguments, r.arguments);
    }
}

TEST(chat_replies, chat_id_table)
{
    struct row {
        std::string body;
        // The "=" tells an empty id that was read from an error text.
        std::string result; // "=" and the id, else the error
    };
    // "chat_id" comes before "chatId", and "id" serves when neither holds a string: the number 7
    // is passed over and "abc" is taken. An empty string counts as found, so chatId "" ends the
    // search although id holds "x".
    const std::vector<row> rows = {
        {R"({"chat_id": 7, "id": "abc"})", "=abc"},
        {R"({"chat_id": "c", "chatId": "d"})", "=c"},
        {R"({"chatId": "", "id": "x"})", "="},
        {R"({"id": 12})", "create_chat response does not contain chat id"},
        {R"(["abc"])", "create_chat response does not contain chat id"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        const read_result<std::wstring> id = read_chat_id(json::parse(r.body));
        EXPECT_EQ(id ? "=" + narrow(*id) : id.error(), r.result);
    }
}

TEST(chat_replies, chat_log_is_read_whole_or_not_at_all)
{
    struct row {
        std::string body;
        // Each entry closes with "|", so an entry with empty text still shows, as in "r:|", and an
        // empty log gives an empty string.
        std::string result; // "role:text|..." or the error
    };
    // "text" wins over "message", but a text that is not a string is passed over: text 1 with
    // message "" reads as an empty message. One bad entry fails the whole log, even after a good
    // one. The last body is a JSON string that contains brackets, not an array.
    const std::vector<row> rows = {
        {"[]", ""},
        {R"({"messages": []})", ""},
        {R"([{"role": "user", "message": "a"}, {"role": "assistant", "content": "b"}])", "user:a|assistant:b|"},
        {R"({"messages": [{"role": "user", "text": "t", "message": "m"}, {"role": "r", "text": 1, "message": ""}]})",
         "user:t|r:|"},
        {R"([{"role": "user", "text": "a"}, {"text": "b"}])", "missing field: \"role\""},
        {R"([{"role": "user", "text": null}])", "chat log entry does not contain text/message/content"},
        {R"([{"role": 1, "text": "a"}])", "field \"role\" must be a string"},
        {R"([5])", "missing field: \"role\""},
        {R"({"messages": {}})", "chat log response does not contain messages array"},
        {R"({"log": []})", "chat log response does not contain messages array"},
        {R"("[]")", "chat log response does not contain messages array"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        const auto log = read_chat_log(json::parse(r.body));
        std::string seen;
        if (log)
            for (const auto& m : *log)
                seen += narrow(m.role) + ":" + narrow(m.text) + "|";
        // A failed read is compared by its error, so entries read before the bad one cannot pass
        // for a shorter log.
        EXPECT_EQ(log ? seen : log.error(), r.result);
    }
}

} // namespace
} // namespace quobit::net
