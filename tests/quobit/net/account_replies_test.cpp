/*
 * Feeds hand-made HTTP replies to the account reply readers and checks what comes back, with no
 * network involved. A result carries either a value or an error text, and the tables below mark
 * the error case with a negative status or with the text itself. Some refusals count as answers: a
 * 401, or a 403 or 422 with a known code, yields a value that says what happened. Other failing
 * statuses are expected to give the same text as the common error path, which the tests obtain by
 * calling that path themselves.
 */
#include "quobit/net/account_replies.h"

#include "quobit/net/server_error_message.h"
#include "tmvc/qt/qstring_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::net {
namespace {

// Builds a completed exchange: the transport error stays empty and the response is present, so the
// readers go on to judge status and body. A transport failure is the reverse, an error text with
// no response.
http_reply reply(int status, std::string body)
{
    return {std::wstring(), http_response{status, {}, std::move(body)}};
}

// The service's own message for a reply, as the common path gives it.
std::wstring service_message(int status, const std::string& body)
{
    // Expected texts are computed rather than written out, so rewording a service message does not
    // break these tests. They check that a reader takes the common path, not what the message
    // says.
    return server_error_message(http_response{status, {}, body}).value_or(L"(no message)");
}

std::string narrow(const std::wstring& text)
{
    // Yields UTF-8, which can be compared with the narrow literals in the tables and streamed into
    // failure output.
    return tmvc::qt::to_qstring(text).toStdString();
}

// Has no emailVerified key on purpose, as the first test uses it to see the default. The id 12 is
// expected again in the try_get_me table, so change both together.
const char* const user_body =
    R"({"user": {"id": 12, "email": "ana@example.org", "name": "Ana", "provider": "local", "role": "user"}})";

TEST(account_replies, user_info_reads_every_field_and_defaults_to_verified)
{
    const auto user = read_user_info_reply(reply(200, user_body));
    ASSERT_TRUE(user.value) << narrow(user.error);
    EXPECT_EQ(user.value->id, 12);
    EXPECT_EQ(user.value->email, L"ana@example.org");
    EXPECT_EQ(user.value->name, L"Ana");
    EXPECT_EQ(user.value->provider, L"local");
    EXPECT_EQ(user.value->role, L"user");
    EXPECT_TRUE(user.value->email_verified);
}

TEST(account_replies, user_info_failures)
{
    struct row {
        std::string body;
        std::string error;
    };
    // The first four rows show one message for a user that is absent or not an object, and for a
    // root that is not an object. The rest fail inside the user: with only an email present, id is
    // the field reported. emailVerified may be left out, but once present it has to be a boolean,
    // so null and 1 are refused instead of falling back to true.
    const std::vector<row> rows = {
        {R"({"id": 1})", "missing or invalid field: \"user\""},
        {R"({"user": "ana"})", "missing or invalid field: \"user\""},
        {R"({"user": []})", "missing or invalid field: \"user\""},
        {R"([1])", "missing or invalid field: \"user\""},
        {R"({"user": {"email": "e"}})", "missing field: \"id\""},
        {R"({"user": {"id": 1, "email": "e", "name": "n", "provider": "p"}})", "missing field: \"role\""},
        {R"({"user": {"id": 1, "email": "e", "name": null, "provider": "p", "role": "r"}})",
         "field \"name\" must be a string"},
        {R"({"user": {"id": 1, "email": "e", "name": "n", "provider": "p", "role": "r", "emailVerified": null}})",
         "field \"emailVerified\" must be a boolean"},
        {R"({"user": {"id": 1, "email": "e", "name": "n", "provider": "p", "role": "r", "emailVerified": 1}})",
         "field \"emailVerified\" must be a boolean"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        const auto user = read_user_info_reply(reply(200, r.body));
        EXPECT_FALSE(user.value);
        EXPECT_EQ(narrow(user.error), r.error);
    }
}

TEST(account_replies, try_get_me_statuses)
{
    const std::string unverified =
        R"({"user": {"id": 1, "email": "e", "name": "n", "provider": "p", "role": "r", "emailVerified": false}})";
    struct row {
        const char* label;
        http_reply input;
        int status; // -1: an error
        std::wstring error;
    };
    // A 401 gives status 1 without its body being parsed, as the HTML row shows. A 403 gives
    // status 2 only if the body is JSON whose code is exactly the string EMAIL_NOT_VERIFIED; lower
    // case, the number 18 or the bare word without JSON all end in the common error. A transport
    // error is passed on unchanged.
    const std::vector<row> rows = {
        {"signed in", reply(200, user_body), 0, L""},
        {"401 with any body", reply(401, "<html>nope</html>"), 1, L""},
        {"403 not verified", reply(403, R"({"code": "EMAIL_NOT_VERIFIED"})"), 2, L""},
        {"403 other code", reply(403, R"({"code": "FORBIDDEN"})"), -1,
         service_message(403, R"({"code": "FORBIDDEN"})")},
        {"403 code in other case", reply(403, R"({"code": "email_not_verified"})"), -1,
         service_message(403, R"({"code": "email_not_verified"})")},
        {"403 code not a string", reply(403, R"({"code": 18})"), -1, service_message(403, R"({"code": 18})")},
        {"403 not JSON", reply(403, "EMAIL_NOT_VERIFIED"), -1, service_message(403, "EMAIL_NOT_VERIFIED")},
        {"500", reply(500, "boom"), -1, service_message(500, "boom")},
        {"transport", {L"Connection refused", std::nullopt}, -1, L"Connection refused"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto result = read_try_get_me_reply(r.input);
        // Error rows leave the loop early because there is no value to dereference further down.
        if (r.status < 0) {
            EXPECT_FALSE(result.value);
            EXPECT_EQ(result.error, r.error);
            continue;
        }
        ASSERT_TRUE(result.value) << narrow(result.error);
        EXPECT_EQ(result.value->status, r.status);
        // Only status 0 fills the user. For 1 and 2 it keeps its defaults, id 0 and email_verified
        // true, so the outcome has to be read from status and not from that flag.
        EXPECT_EQ(result.value->user.id, r.status == 0 ? 12 : 0);
        EXPECT_TRUE(result.value->user.email_verified);
    }
    // Stands outside the table because the loop expects a verified user in every row that has a
    // value. An unverified address in a 200 reply still counts as signed in, with status 0.
    const auto signed_in_unverified = read_try_get_me_reply(reply(200, unverified));
    ASSERT_TRUE(signed_in_unverified.value);
    EXPECT_EQ(signed_in_unverified.value->status, 0);
    EXPECT_FALSE(signed_in_unverified.value->user.email_verified);
}

TEST(account_replies, api_key_takes_the_first_key_that_holds_a_string)
{
    struct row {
        std::string body;
        std::string result; // "=" and the key, else the error
    };
    // A candidate key whose value is not a string is passed over: userKey 5 gives way to key, and
    // the result is k4. An empty string does count as found, so apiKey "" wins over key. The "="
    // prefix keeps that empty key apart from an error text.
    const std::vector<row> rows = {
        {R"({"userKey": "k1", "apiKey": "k2"})", "=k1"},
        {R"({"userKey": 5, "key": "k4"})", "=k4"},
        {R"({"apiKey": "", "key": "k4"})", "="},
        {R"({"api_key": "k3"})", "=k3"},
        {R"({"token": "t"})", "response does not contain api key"},
        {R"(["userKey"])", "response does not contain api key"},
        {R"("k")", "response does not contain api key"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        const auto key = read_api_key_reply(reply(200, r.body));
        EXPECT_EQ(key.value ? "=" + narrow(*key.value) : narrow(key.error), r.result);
    }
}

TEST(account_replies, login_401_is_a_rejection_not_an_error)
{
    // The result is nested: the outer value says the reply was understood, the inner one holds the
    // key or, for a rejection, nothing. Test the outer level before dereferencing.
    const auto rejected = read_login_reply(reply(401, R"({"code": "INVALID_CREDENTIALS", "message": "x"})"));
    ASSERT_TRUE(rejected.value);
    EXPECT_FALSE(*rejected.value);

    const auto accepted = read_login_reply(reply(200, R"({"userKey": "k"})"));
    ASSERT_TRUE(accepted.value);
    EXPECT_EQ(*accepted.value, L"k");

    const auto forbidden = read_login_reply(reply(403, R"({"code": "X"})"));
    EXPECT_FALSE(forbidden.value);
    EXPECT_EQ(forbidden.error, service_message(403, R"({"code": "X"})"));

    // A 204 passes the status check as a success, and then its empty body fails to parse.
    const auto empty = read_login_reply(reply(204, ""));
    EXPECT_EQ(empty.error, L"malformed JSON");
}

TEST(account_replies, reset_password_statuses)
{
    struct row {
        const char* label;
        http_reply input;
        int status; // -1: an error
        std::wstring error;
    };
    const std::string invalid = R"({"code": "INVALID_PASSWORD_RECOVERY_CODE"})";
    const std::string expired = R"({"code": "PASSWORD_RECOVERY_CODE_EXPIRED"})";
    // The two recovery codes are recognised only together with status 422; the same invalid-code
    // body on a 400 becomes an ordinary error. Success needs both userLogin and userKey, and the
    // error names the one that is missing.
    const std::vector<row> rows = {
        {"reset", reply(200, R"({"userLogin": "ana@example.org", "userKey": "k"})"), 0, L""},
        {"invalid code", reply(422, invalid), 1, L""},
        {"expired code", reply(422, expired), 2, L""},
        {"invalid code on 400", reply(400, invalid), -1, service_message(400, invalid)},
        {"other 422", reply(422, R"({"code": "WEAK_PASSWORD"})"), -1,
         service_message(422, R"({"code": "WEAK_PASSWORD"})")},
        {"no key", reply(200, R"({"userLogin": "a"})"), -1, L"missing field: \"userKey\""},
        {"no login", reply(200, R"({"userKey": "k"})"), -1, L"missing field: \"userLogin\""},
        {"empty 204", reply(204, ""), -1, L"malformed JSON"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto result = read_reset_password_reply(r.input);
        if (r.status < 0) {
            EXPECT_FALSE(result.value);
            EXPECT_EQ(result.error, r.error);
            continue;
        }
        ASSERT_TRUE(result.value) << narrow(result.error);
        EXPECT_EQ(result.value->status, r.status);
        // Login and key are filled only after a successful reset; the two refused outcomes leave
        // both empty.
        EXPECT_EQ(result.value->user_login, r.status == 0 ? L"ana@example.org" : L"");
        EXPECT_EQ(result.value->user_key, r.status == 0 ? L"k" : L"");
    }
}

} // namespace
} // namespace quobit::net
