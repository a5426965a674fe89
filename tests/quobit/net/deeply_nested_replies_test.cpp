// Replies nested deeper than the program reads: refused before they are
// parsed, by every reader of the cloud service's replies.

#include "reply_readers.h"

#include "quobit/net/account_replies.h"
#include "quobit/net/cloud_reply.h"
#include "support/nested_json.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace quobit::net::test {
namespace {

using support::nested_json;

// The limit is 256 levels for the whole reply. The depths lie on both sides of it, and the last is
// far beyond it.
TEST(deeply_nested_replies, every_reader_takes_255_levels_and_refuses_257_and_200000_as_malformed)
{
    for (const reply_reader& reader : cloud_reply_readers()) {
        for (const std::size_t depth : {std::size_t(255), std::size_t(257), std::size_t(200000)}) {
            SCOPED_TRACE(std::string(reader.name) + " at depth " + std::to_string(depth));
            // The reader's own body adds its wrapping around the value, so the value is made
            // shallower by that much: with a wrapping of 1, depth 257 needs a value of 256 levels.
            const std::string value = nested_json(depth - reader.wrapping, "1");
            const reader_outcome outcome = reader.read(reply_of(200, reader.body(value)));
            // A reader that does not parse its body has no depth to refuse and must succeed at all
            // three depths.
            if (depth <= 256 || !reader.parses) {
                EXPECT_TRUE(outcome.has_value) << std::string(outcome.error.begin(), outcome.error.end());
                if (!outcome.kept_json.empty() && reader.parses) {
                    EXPECT_EQ(outcome.kept_json, value) << "kept whole, as it came";
                }
            } else {
                EXPECT_FALSE(outcome.has_value);
                EXPECT_EQ(outcome.error, L"malformed JSON");
            }
        }
    }
}

TEST(deeply_nested_replies, an_error_reply_nested_too_deeply_gets_the_plain_status_message)
{
    const std::string deep = nested_json(200000);
    for (const reply_reader& reader : cloud_reply_readers()) {
        SCOPED_TRACE(reader.name);
        const reader_outcome outcome = reader.read(reply_of(500, deep));
        EXPECT_FALSE(outcome.has_value);
        EXPECT_EQ(outcome.error.rfind(L"Server responded with HTTP error 500:\n\n[[[", 0), 0u);
        // The quoted part is 1003 characters although the body opens 200000 brackets, so the
        // message does not grow with the reply.
        EXPECT_EQ(outcome.error.size(), std::wstring(L"Server responded with HTTP error 500:\n\n").size() + 1003);
    }

    // The statuses whose error code carries a result read the code from the
    // body: a body too deep has none.
    const std::string deep_code = nested_json(300, "{\"code\": \"EMAIL_NOT_VERIFIED\"}");
    const auto me = read_try_get_me_reply(reply_of(403, deep_code));
    EXPECT_FALSE(me.value);
    EXPECT_EQ(me.error.rfind(L"Server responded with HTTP error 403", 0), 0u);
    // The object around "x" counts as one level. With 256 inside it the reply has 257, its code
    // goes unread and the result is an error; with 255 it has exactly 256, the code is read and
    // the result is a value with status 1.
    const auto reset = read_reset_password_reply(
        reply_of(422, "{\"code\": \"INVALID_PASSWORD_RECOVERY_CODE\", \"x\": " + nested_json(256) + "}"));
    EXPECT_FALSE(reset.value);
    EXPECT_EQ(reset.error, L"Invalid password recovery code");
    EXPECT_EQ(read_reset_password_reply(
                  reply_of(422, "{\"code\": \"INVALID_PASSWORD_RECOVERY_CODE\", \"x\": " + nested_json(255) + "}"))
                  .value->status,
              1);
}

} // namespace
} // namespace quobit::net::test
