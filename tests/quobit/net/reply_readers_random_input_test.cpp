// Random and mutated replies, up to 1 MB, through every reader of the cloud
// service's replies: nothing crashes or throws, and every failure is an error
// value with its message. PELKORA_RANDOM_REPLIES sets how many replies each
// seed makes (300 by default); the seeds are fixed, so a failure comes again.

#include "reply_readers.h"

#include "quobit/net/server_error_message.h"
#include "support/nested_json.h"
#include "support/random_json_text.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <vector>

namespace quobit::net::test {
namespace {

// Falls back to 300 when the variable is unset, is no integer, or is zero or negative, so a bad
// setting cannot turn the test into a loop that runs no replies.
std::size_t replies_per_seed()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("PELKORA_RANDOM_REPLIES", &ok);
    return ok && count > 0 ? static_cast<std::size_t>(count) : 300;
}

// Gives two bodies per reader, one around a plain number and one around a nested object, so that
// both kinds of value start from a reply the reader accepts.
std::vector<std::string> seed_replies()
{
    std::vector<std::string> seeds;
    for (const reply_reader& reader : cloud_reply_readers()) {
        seeds.push_back(reader.body("1"));
        seeds.push_back(reader.body(R"({"icon": {"base64": "AA==", "format": "png"}, "shortcut": "Ctrl+G"})"));
    }
    // Shapes that the table lacks: a chat log wrapped in an object, a tools message that is an
    // answer instead of a tool call, and an error body with validation details.
    seeds.push_back(R"({"messages": [{"role": "assistant", "content": "hi"}]})");
    seeds.push_back(R"({"type": "message", "answer": "a"})");
    seeds.push_back(R"({"code": "VALIDATION_ERROR", "message": "m", "details": {"email": "bad", "first_name": "x"}})");
    return seeds;
}

// Member names for the generator, so that random objects can hit members that replies really
// carry. Both chat_id and chatId are listed, as are the code and details of error bodies.
const std::vector<std::string> reply_keys = {"id",
                                             "user",
                                             "email",
                                             "name",
                                             "provider",
                                             "role",
                                             "emailVerified",
                                             "userKey",
                                             "apiKey",
                                             "key",
                                             "userLogin",
                                             "text",
                                             "answer",
                                             "chat_id",
                                             "chatId",
                                             "messages",
                                             "message",
                                             "content",
                                             "type",
                                             "toolName",
                                             "callId",
                                             "arguments",
                                             "prompt",
                                             "data",
                                             "orderIndex",
                                             "contentType",
                                             "sizeBytes",
                                             "updatedAt",
                                             "associatedChatSessionId",
                                             "code",
                                             "details"};

bool is_success(int status)
{
    return status >= 200 && status <= 299;
}

TEST(reply_readers_random_input, random_and_mutated_replies_end_in_a_value_or_an_error)
{
    const std::vector<std::string> seeds = seed_replies();
    // Six of the twelve entries are success statuses, with 200 repeated to weigh it more, so that
    // many replies get past the status check and reach the parsing.
    const int statuses[] = {200, 200, 200, 200, 201, 204, 401, 403, 404, 422, 500, 502};
    const std::size_t count = replies_per_seed();
    std::size_t largest = 0;
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        // A new generator per seed makes each seed's sequence independent of the others. Within a
        // seed the body is drawn before the status; changing the order or number of draws changes
        // which replies a seed stands for.
        support::random_json_text random(seed, seeds, reply_keys);
        for (std::size_t i = 0; i < count; ++i) {
            // Every fiftieth reply is a large one: i = 49, 99 and so on, which makes 6 per seed at
            // the default count of 300.
            const std::string body =
                i % 50 == 49 ? random.next_large(support::random_json_text::max_size) : random.next();
            largest = std::max(largest, body.size());
            const int status = statuses[random.pick(0, std::size(statuses) - 1)];
            const http_reply reply = reply_of(status, body);
            for (const reply_reader& reader : cloud_reply_readers()) {
                reader_outcome outcome;
                // The assignment sits inside the assertion so that the outcome can be examined
                // afterwards. The body is cut to 200 bytes to keep a failure on a large reply
                // readable.
                ASSERT_NO_THROW(outcome = reader.read(reply))
                    << reader.name << ", seed " << seed << ", reply " << i << ": " << body.substr(0, 200);
                // A value and an error must not come together. Without a value, a message is
                // demanded only for a success status; for an error status an empty error passes
                // here.
                if (outcome.has_value) {
                    EXPECT_TRUE(outcome.error.empty()) << reader.name << ", seed " << seed << ", reply " << i;
                } else if (is_success(status)) {
                    EXPECT_FALSE(outcome.error.empty()) << reader.name << ", seed " << seed << ", reply " << i;
                }
            }
            // Dereferencing is fine because reply_of always sets the value. The message is built
            // for success statuses too, as it must not throw for them either.
            EXPECT_NO_THROW(server_error_message(*reply.value)) << "seed " << seed << ", reply " << i;
        }
    }
    // Below 50 replies per seed no large one is made, so the size is checked only from 100 on,
    // where each seed has made at least two.
    if (count >= 100) {
        EXPECT_GE(largest, support::random_json_text::max_size / 2) << "the large replies were made";
    }

    // The largest replies of all: 1 MB of nesting, and of one string.
    for (const std::string& body :
         {support::nested_json(support::random_json_text::max_size / 2),
          "{\"text\": \"" + std::string(support::random_json_text::max_size - 12, 'x') + "\"}"}) {
        // The nesting depth is half the size limit because each level needs an opening and a
        // closing bracket. In the other body 10 characters stand before the x's and 2 after them,
        // so subtracting 12 makes it exactly the limit.
        for (const reply_reader& reader : cloud_reply_readers()) {
            SCOPED_TRACE(reader.name);
            reader_outcome outcome;
            ASSERT_NO_THROW(outcome = reader.read(reply_of(200, body)));
            // Either ending is accepted, since a reader that does not parse the body may take what
            // a parsing one rejects.
            EXPECT_TRUE(outcome.has_value || !outcome.error.empty());
        }
    }

    // A reply that never came: every reader passes the transport's error on.
    http_reply broken;
    // The value stays unset, so a reader has to look at this before it touches the response.
    broken.error = L"Connection refused";
    for (const reply_reader& reader : cloud_reply_readers()) {
        SCOPED_TRACE(reader.name);
        const reader_outcome outcome = reader.read(broken);
        EXPECT_FALSE(outcome.has_value);
        EXPECT_EQ(outcome.error, L"Connection refused");
    }
}

} // namespace
} // namespace quobit::net::test
