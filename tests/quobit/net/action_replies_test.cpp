/*
 * Checks both directions of the user action exchange: the JSON bodies built from actions, and the
 * actions read back from replies. Records are flattened by describe() into one line, such as "1#3
 * N / P null" for id 1 with order index 3, so whole results compare as strings and failures appear
 * as "error: " plus the message. Reading goes through transport, status, JSON and fields in that
 * order, and the first stage to fail decides the error.
 */
#include "quobit/net/action_replies.h"

#include "support/cloud_record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::net {
namespace {

using nlohmann::json;
using support::describe;
using user_action = cloud_client::user_action;

// Varies only the data. The id 42 and order index 9 are set so that they would show up in a body
// that leaked them, and the accented letter exercises the UTF-8 output.
user_action action_with_data(json data)
{
    return {42, 9, L"Fix \u00e9", L"Fix it", std::move(data)};
}

TEST(action_replies, action_goes_out_without_id_or_order_index)
{
    // Compares the exact text, so it also fixes the four-space indent, the alphabetical key order
    // and the accented letter going out as its two UTF-8 bytes, not as an escape.
    EXPECT_EQ(serialize_body(write_user_action(action_with_data({{"shortcut", "Ctrl+1"}}))),
              "{\n"
              "    \"data\": {\n"
              "        \"shortcut\": \"Ctrl+1\"\n"
              "    },\n"
              "    \"name\": \"Fix \xC3\xA9\",\n"
              "    \"prompt\": \"Fix it\"\n"
              "}");
}

TEST(action_replies, empty_data_goes_out_as_null_and_other_data_unchanged)
{
    struct row {
        json data;
        json sent;
    };
    // Only an empty object or array turns into null. Empty or zero scalars stay as they are, and
    // the rule looks at the top level alone: an array holding an empty object is not empty and
    // passes unchanged.
    const std::vector<row> rows = {
        {nullptr, nullptr},
        {json::object(), nullptr},
        {json::array(), nullptr},
        {"", ""},
        {false, false},
        {0, 0},
        {json::array({json::object()}), json::array({json::object()})},
        {{{"icon", nullptr}}, {{"icon", nullptr}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.data.dump());
        EXPECT_EQ(write_user_action(action_with_data(r.data)).at("data"), r.sent);
    }
}

TEST(action_replies, batch_body_keeps_the_given_order)
{
    EXPECT_EQ(serialize_body(actions_batch_body({})), "{\n    \"actions\": []\n}");
    // The action with order index 2 is given first and stays first, so the writer does not sort.
    // As the index itself is not sent, the position in the array is the only order the body
    // carries.
    const json body = actions_batch_body({{5, 2, L"B", L"b", json::object()}, {4, 1, L"A", L"a", 7}});
    EXPECT_EQ(body, json::parse(R"({"actions": [{"data": null, "name": "B", "prompt": "b"},
                                                {"data": 7, "name": "A", "prompt": "a"}]})"));
}

TEST(action_replies, one_action_table)
{
    struct row {
        const char* reply;
        std::string read; // the action described, or "error: " and the message
    };
    // The id is strict and the order index lenient: 3.0 is refused as an id, while an order index
    // of 2.5, "7", null or true quietly becomes 0. In the large-number row, 4294967297 is 2^32 + 1
    // and reads as 1, and 4294967295 reads as -1. Absent data and null data both read as null;
    // other data is kept whatever its type. A reply that is not an object is reported as lacking
    // its id.
    const std::vector<row> rows = {
        {R"({"id": 1, "name": "N", "prompt": "P"})", "1#0 N / P null"},
        {R"({"id": 1, "name": "N", "prompt": "P", "orderIndex": 3, "data": {"k": true}, "x": 0})",
         "1#3 N / P {\"k\":true}"},
        {R"({"id": 1, "name": "N", "prompt": "P", "orderIndex": -4})", "1#-4 N / P null"},
        {R"({"id": 1, "name": "N", "prompt": "P", "orderIndex": 2.5})", "1#0 N / P null"},
        {R"({"id": 1, "name": "N", "prompt": "P", "orderIndex": "7"})", "1#0 N / P null"},
        {R"({"id": 1, "name": "N", "prompt": "P", "orderIndex": null})", "1#0 N / P null"},
        {R"({"id": 1, "name": "N", "prompt": "P", "orderIndex": true})", "1#0 N / P null"},
        // Low 32 bits of larger integers.
        {R"({"id": 4294967297, "name": "N", "prompt": "P", "orderIndex": 4294967295})", "1#-1 N / P null"},
        {R"({"id": -2, "name": "N", "prompt": "P", "data": null})", "-2#0 N / P null"},
        {R"({"id": 1, "name": "N", "prompt": "P", "data": 5})", "1#0 N / P 5"},
        {R"({"id": 1, "name": "N", "prompt": "P", "data": ""})", "1#0 N / P \"\""},
        {R"({"id": 3.0, "name": "N", "prompt": "P"})", "error: field \"id\" must be an integer"},
        {R"({"id": "3", "name": "N", "prompt": "P"})", "error: field \"id\" must be an integer"},
        {R"({"name": "N", "prompt": "P"})", "error: missing field: \"id\""},
        // The first failing key decides, in the order id, name, prompt.
        {R"({"id": 1.5})", "error: field \"id\" must be an integer"},
        {R"({"id": 1, "prompt": 5})", "error: missing field: \"name\""},
        {R"({"id": 1, "name": null, "prompt": "P"})", "error: field \"name\" must be a string"},
        {R"({"id": 1, "name": "N"})", "error: missing field: \"prompt\""},
        {R"({"id": 1, "name": "N", "prompt": ["P"]})", "error: field \"prompt\" must be a string"},
        {R"([1])", "error: missing field: \"id\""},
        {R"(null)", "error: missing field: \"id\""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.reply);
        // json::parse throws on malformed text, so rows here must be valid JSON; broken text is
        // covered by the list table, where the reader does the parsing.
        read_result<user_action> action = read_user_action(json::parse(r.reply));
        EXPECT_EQ(action ? describe(*action) : "error: " + action.error(), r.read);
    }
}

// The error member stays empty, which marks the exchange as completed.
http_reply reply(int status, std::string body)
{
    http_reply result;
    result.value = http_response{status, {}, std::move(body)};
    return result;
}

TEST(action_replies, list_table)
{
    struct row {
        const char* body;
        std::string listed; // list_actions: sorted by order index
        std::string batch; // update_actions_batch: reply order; empty when the same as listed
    };
    const std::string a = R"({"id": 1, "name": "a", "prompt": "p"})"; // order 0
    // The readers walk whatever the root contains. Null and empty containers have no elements and
    // give an empty list, while a scalar such as 17 counts as a single element, which then lacks
    // an id. The same walk explains the wrapped list: the only member of the object is the array,
    // and an array has no id either. Text after a complete value, as in "[] x", makes the whole
    // reply malformed.
    const std::vector<row> rows = {
        {"[]", "[]"},
        {"null", "[]"},
        {"{}", "[]"},
        {R"([{"id": 1, "name": "a", "prompt": "p", "orderIndex": 2}, {"id": 2, "name": "b", "prompt": "p",
             "orderIndex": 1}])",
         "[2#1 b / p null | 1#2 a / p null]", "[1#2 a / p null | 2#1 b / p null]"},
        // Equal order indexes keep the reply's order; 2.5, "x" and a missing index count as 0; negatives come first.
        {R"([{"id": 1, "name": "a", "prompt": "p", "orderIndex": 1},
             {"id": 2, "name": "b", "prompt": "p", "orderIndex": 2.5},
             {"id": 3, "name": "c", "prompt": "p", "orderIndex": "x"},
             {"id": 4, "name": "d", "prompt": "p"},
             {"id": 5, "name": "e", "prompt": "p", "orderIndex": -1},
             {"id": 6, "name": "f", "prompt": "p", "orderIndex": 0}])",
         "[5#-1 e / p null | 2#0 b / p null | 3#0 c / p null | 4#0 d / p null | 6#0 f / p null | 1#1 a / p null]",
         "[1#1 a / p null | 2#0 b / p null | 3#0 c / p null | 4#0 d / p null | 5#-1 e / p null | 6#0 f / p null]"},
        // An object gives its member values in key order.
        {R"({"z": {"id": 1, "name": "a", "prompt": "p"}, "b": {"id": 2, "name": "b", "prompt": "p"}})",
         "[2#0 b / p null | 1#0 a / p null]"},
        // One bad element fails the whole list.
        {R"([{"id": 1, "name": "a", "prompt": "p"}, {"id": 2, "prompt": "p"}, {"id": 3, "name": "c", "prompt": "p"}])",
         "error: missing field: \"name\""},
        // A wrapped array is read as one action.
        {R"({"actions": [{"id": 1, "name": "a", "prompt": "p"}]})", "error: missing field: \"id\""},
        {"17", "error: missing field: \"id\""},
        {R"("text")", "error: missing field: \"id\""},
        {"", "error: malformed JSON"},
        {"[1,", "error: malformed JSON"},
        {"[] x", "error: malformed JSON"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.body);
        EXPECT_EQ(describe(read_action_list_reply(reply(200, r.body))), r.listed);
        // An empty batch string can serve as the "same as listed" mark because no real expectation
        // is empty: even a list without elements is described as "[]".
        EXPECT_EQ(describe(read_action_batch_reply(reply(200, r.body))), r.batch.empty() ? r.listed : r.batch);
    }
}

TEST(action_replies, replies_fail_in_order_transport_status_json_reader)
{
    // There is no response at all here, so the transport text is the only thing to report.
    http_reply broken;
    broken.error = L"Connection refused";
    EXPECT_EQ(describe(read_user_action_reply(broken)), "error: Connection refused");
    // The expected text is not the "x" that the body offers as its message.
    EXPECT_EQ(describe(read_user_action_reply(reply(404, R"({"code": "NOT_FOUND", "message": "x"})"))),
              "error: Not found");
    // 204 and 201 both pass the status check, so these replies fail only later: the empty body at
    // parsing, the next one at its missing prompt.
    EXPECT_EQ(describe(read_user_action_reply(reply(204, ""))), "error: malformed JSON");
    EXPECT_EQ(describe(read_user_action_reply(reply(201, R"({"id": 9, "name": "n"})"))),
              "error: missing field: \"prompt\"");
    EXPECT_EQ(describe(read_user_action_reply(reply(201, R"({"id": 9, "name": "n", "prompt": "\u00e9"})"))),
              "9#0 n / \xC3\xA9 null");
}

TEST(action_replies, execute_reply_is_its_text)
{
    // Extra members are ignored, but text has no substitute: a reply that carries only result is
    // an error.
    EXPECT_EQ(describe(read_execute_action_reply(reply(200, R"({"text": "done", "other": 1})"))), "done");
    EXPECT_EQ(describe(read_execute_action_reply(reply(200, R"({"result": "done"})"))),
              "error: missing field: \"text\"");
    EXPECT_EQ(describe(read_execute_action_reply(reply(200, R"({"text": 5})"))),
              "error: field \"text\" must be a string");
}

} // namespace
} // namespace quobit::net
