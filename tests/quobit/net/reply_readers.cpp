/*
 * Puts readers with different result types behind one signature, so that a test can run them all
 * in one loop. reading wraps a reader in a function that takes a reply, runs the reader and hands
 * its typed result to an outcome_of overload, which reduces it to a has-value flag, an error and
 * any JSON the value kept. Each table row pairs such a function with a builder that splices the
 * caller's JSON text into a successful body. The table is built on the first call and shared by
 * later ones.
 */
#include "reply_readers.h"

#include "quobit/net/account_replies.h"
#include "quobit/net/action_replies.h"
#include "quobit/net/chat_replies.h"
#include "quobit/net/document_replies.h"

#include "utf/utf8.h"

#include <utility>

namespace quobit::net::test {

namespace {

// Serves the result types without an overload of their own below; their values keep no JSON, so
// kept_json stays empty.
template <class T>
reader_outcome outcome_of(const async::async_result<T>& result)
{
    return {result.value.has_value(), result.error, {}};
}

reader_outcome outcome_of(const async::async_result<cloud_client::user_action>& result)
{
    reader_outcome outcome{result.value.has_value(), result.error, {}};
    if (result.value)
        outcome.kept_json = result.value->data.dump();
    return outcome;
}

// Only the first action counts, which is enough because the list bodies in the table hold exactly
// one. An empty list is still a value, so the emptiness check must come before front().
reader_outcome outcome_of(const async::async_result<std::vector<cloud_client::user_action>>& result)
{
    reader_outcome outcome{result.value.has_value(), result.error, {}};
    if (result.value && !result.value->empty())
        outcome.kept_json = result.value->front().data.dump();
    return outcome;
}

// The arguments are held as wide text, not as a JSON value, so they are converted to UTF-8 instead
// of dumped.
reader_outcome outcome_of(const async::async_result<cloud_client::tools_message_response>& result)
{
    reader_outcome outcome{result.value.has_value(), result.error, {}};
    if (result.value)
        outcome.kept_json = utf::to_utf8_lossy(result.value->arguments);
    return outcome;
}

// T is deduced from the reader's return type and selects the outcome_of overload at compile time.
// Keep those overloads above this template: one declared below may be missed, and the general
// version would then leave kept_json empty without any compile error.
template <class T>
std::function<reader_outcome(const http_reply&)> reading(async::async_result<T> (*reader)(const http_reply&))
{
    return [reader](const http_reply& reply) { return outcome_of(reader(reply)); };
}

// `members` (without braces) and a member "extra" holding `value`, as one object.
std::function<std::string(const std::string&)> object_with_extra(std::string members)
{
    // The closure owns its copy of the members, so it outlives the argument. With members "text":
    // "t" and value [1] it gives {"text": "t", "extra": [1]}, one level around the value. Empty
    // members would leave a leading comma, which is not valid JSON.
    return [members = std::move(members)](const std::string& value) {
        return "{" + members + ", \"extra\": " + value + "}";
    };
}

// Members without braces, so that one text serves both a lone object and an object inside a list.
// These strings are set up during static initialization, so the table should not be asked for from
// another file's static initializer.
const std::string user = R"("id": 7, "email": "e@example.com", "name": "N", "provider": "local", "role": "user")";
const std::string action = R"("id": 3, "name": "Fix", "prompt": "Fix it", "orderIndex": 1)";
const std::string document =
    R"("id": 9, "name": "Notes", "contentType": "text/plain", "sizeBytes": 5, "updatedAt": 1735689600)";

} // namespace

const std::vector<reply_reader>& cloud_reply_readers()
{
    // The number in each row must follow the shape of its body: "user info" puts the value in the
    // user object inside the outer object, hence 2, while "login" adds a single object, hence 1.
    // The flag after it is false for "yes or no" and "document content", whose readers do not
    // parse the body.
    static const std::vector<reply_reader> readers = {
        {"user info", [](const std::string& v) { return "{\"user\": {" + user + ", \"extra\": " + v + "}}"; }, 2, true,
         reading(read_user_info_reply)},
        {"try_get_me", [](const std::string& v) { return "{\"user\": {" + user + ", \"extra\": " + v + "}}"; }, 2, true,
         reading(read_try_get_me_reply)},
        {"api key", object_with_extra(R"("userKey": "k")"), 1, true, reading(read_api_key_reply)},
        {"login", object_with_extra(R"("userKey": "k")"), 1, true, reading(read_login_reply)},
        {"reset password", object_with_extra(R"("userLogin": "l", "userKey": "k")"), 1, true,
         reading(read_reset_password_reply)},
        {"yes or no", object_with_extra(R"("ok": true)"), 1, false, reading(read_bool_reply)},
        {"ask", object_with_extra(R"("text": "t")"), 1, true, reading(read_ask_reply)},
        {"chat answer", object_with_extra(R"("answer": "a")"), 1, true, reading(read_chat_answer_reply)},
        {"chat id", object_with_extra(R"("id": "c-1")"), 1, true, reading(read_chat_id_reply)},
        {"chat log", [](const std::string& v) { return R"([{"role": "user", "text": "hi", "extra": )" + v + "}]"; }, 2,
         true, reading(read_chat_log_reply)},
        {"tools message",
         [](const std::string& v) {
             // The value goes in as the arguments themselves, not as an extra member, because this
             // is the part that ends up in kept_json.
             return R"({"type": "tool_call", "toolName": "get_text", "callId": "c", "arguments": )" + v + "}";
         },
         1, true, reading(read_tools_message_reply)},
        {"tools result",
         [](const std::string& v) {
             return R"({"type": "tool_call", "toolName": "get_text", "callId": "c", "arguments": )" + v + "}";
         },
         1, true, reading(read_tools_result_reply)},
        {"action", [](const std::string& v) { return "{" + action + ", \"data\": " + v + "}"; }, 1, true,
         reading(read_user_action_reply)},
        {"action list", [](const std::string& v) { return "[{" + action + ", \"data\": " + v + "}]"; }, 2, true,
         reading(read_action_list_reply)},
        {"action batch", [](const std::string& v) { return "[{" + action + ", \"data\": " + v + "}]"; }, 2, true,
         reading(read_action_batch_reply)},
        {"executed action", object_with_extra(R"("text": "t")"), 1, true, reading(read_execute_action_reply)},
        {"document", object_with_extra(document), 1, true, reading(read_document_reply)},
        {"document list", [](const std::string& v) { return "[{" + document + ", \"extra\": " + v + "}]"; }, 2, true,
         reading(read_document_list_reply)},
        {"document content", object_with_extra(R"("text": "t")"), 1, false, reading(read_document_content_reply)},
    };
    return readers;
}

http_reply reply_of(int status, std::string body)
{
    // The error keeps its default, since an error status such as 500 is still a completed reply. A
    // transport failure is the opposite: an error and no response.
    http_reply reply;
    reply.value = http_response{status, {}, std::move(body)};
    return reply;
}

} // namespace quobit::net::test
