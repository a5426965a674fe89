/*
 * Pins down the text a user sees for a failed reply, by feeding server_error_message hand-built
 * responses and comparing the result as UTF-8. The first test covers the choice between the
 * sources of a message: status, known code, validation details, the body's own message, and the
 * raw body as a last resort. The second goes through the known codes one by one, and the third
 * covers how a long raw body is cut. The cases are independent and share no state, so rows can be
 * added in any order.
 */
#include "quobit/net/server_error_message.h"

#include "utf/utf16.h"
#include "utf/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using quobit::net::http_response;
using quobit::net::server_error_message;

std::string utf8(const std::optional<std::wstring>& text)
{
    return text ? utf::to_utf8_lossy(*text) : std::string("<none>");
}

// An expected value of nullopt means that the response must yield no message at all, which is
// different from an empty text.
struct error_case {
    const char* name;
    int status;
    std::string body;
    std::optional<std::wstring> expected;
};

// The rows together fix an order of precedence. A status from 200 to 299 ends the matter; then a
// known code decides, with the details used only for the two validation codes; then a non-empty
// string "message"; and last the status with the raw body, or the status alone when the body is
// empty.
TEST(server_error_message_test, chooses_the_message_by_status_code_details_and_body)
{
    // Used with both 200 and 404: the same body gives no message under the first and "Not found"
    // under the second, so the status is judged before the body.
    const std::string not_found = R"({"code": "NOT_FOUND", "message": "Document 7 does not exist"})";
    // How details turn into text: from first_name, email and age with the number 4, age is dropped
    // because it is no string, the rest are sorted by key, and each key becomes a label with its
    // first letter raised and underscores turned into spaces. That gives the lines "Email: is
    // taken" and "First name: must not be empty" under a heading. A single string detail appears
    // alone, without heading or label. When no detail is a string, only the heading remains.
    const std::vector<error_case> cases = {
        // Success statuses carry no message, whatever the body.
        {"200 with an error object", 200, not_found, std::nullopt},
        {"204 empty", 204, "", std::nullopt},
        {"299 with text", 299, "whatever", std::nullopt},

        // Every other status is an error, 1xx and 3xx included.
        {"199", 199, "", L"Server responded with HTTP error 199"},
        {"300 empty", 300, "", L"Server responded with HTTP error 300"},
        {"negative status", -1, "", L"Server responded with HTTP error -1"},
        {"500 not JSON", 500, "Gateway exploded", L"Server responded with HTTP error 500:\n\nGateway exploded"},
        {"400 array", 400, "[1, 2]", L"Server responded with HTTP error 400:\n\n[1, 2]"},
        {"400 scalar", 400, "\"NOT_FOUND\"", L"Server responded with HTTP error 400:\n\n\"NOT_FOUND\""},
        {"500 broken JSON", 500, R"({"code": "NOT_FOUND")",
         L"Server responded with HTTP error 500:\n\n{\"code\": \"NOT_FOUND\""},

        // A known code wins over "message"; codes are case-sensitive.
        {"known code", 404, not_found, L"Not found"},
        {"lower-case code, no message", 400, R"({"code": "not_found"})",
         L"Server responded with HTTP error 400:\n\n{\"code\": \"not_found\"}"},
        {"unknown code with message", 409, R"({"code": "DOC_LOCKED", "message": "Locked by another session"})",
         L"Locked by another session"},
        {"numeric code with message", 400, R"({"code": 17, "message": "Seventeen"})", L"Seventeen"},
        // An empty text would show the user nothing: the status and body instead.
        {"empty message", 401, R"({"message": ""})", L"Server responded with HTTP error 401:\n\n{\"message\": \"\"}"},
        {"validation error with one empty detail", 422, R"({"code": "VALIDATION_ERROR", "details": {"email": ""}})",
         L"Server responded with HTTP error 422:\n\n{\"code\": \"VALIDATION_ERROR\", \"details\": {\"email\": \"\"}}"},
        {"message that is no string", 401, R"({"message": 5})",
         L"Server responded with HTTP error 401:\n\n{\"message\": 5}"},
        {"error nested under another member", 500, R"({"error": {"code": "NOT_FOUND", "message": "x"}})",
         L"Server responded with HTTP error 500:\n\n{\"error\": {\"code\": \"NOT_FOUND\", \"message\": \"x\"}}"},
        {"message in UTF-8", 400, "{\"message\": \"Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80\"}",
         utf::from_utf16(u"Gr\u00FC\u00DF \U0001F600")},

        // Validation details.
        {"one detail", 422,
         R"({"code": "VALIDATION_ERROR", "message": "m", "details": {"email": "must be a valid address"}})",
         L"must be a valid address"},
        {"details in key order with labels", 422,
         R"({"code": "VALIDATION_ERROR", "details": {"first_name": "must not be empty", "email": "is taken", "age": 4}})",
         L"Request validation failed:\nEmail: is taken\nFirst name: must not be empty"},
        {"constraint violation", 400,
         R"({"code": "CONSTRAINT_VIOLATION", "details": {"new_password_again": "differs", "b": "bad"}})",
         L"Request validation failed:\nB: bad\nNew password again: differs"},
        {"details without strings", 422, R"({"code": "VALIDATION_ERROR", "message": "m", "details": {"email": ["x"]}})",
         L"Request validation failed"},
        {"no details", 422, R"({"code": "CONSTRAINT_VIOLATION"})", L"Request validation failed"},
        {"details that are no object", 422, R"({"code": "VALIDATION_ERROR", "details": "email"})",
         L"Request validation failed"},
        {"details under another code", 400, R"({"code": "BAD_JSON", "details": {"email": "x"}})", L"Bad request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The middle field stays empty, so status and body are all the message can be drawn from.
        const auto message = server_error_message(http_response{c.status, {}, c.body});
        EXPECT_EQ(utf8(message), utf8(c.expected));
    }
}

// Each known code must give its fixed text even when the body brings a message of its own.
TEST(server_error_message_test, every_known_code_has_its_text)
{
    const std::vector<std::pair<std::string, std::wstring>> codes = {
        {"VALIDATION_ERROR", L"Request validation failed"},
        {"CONSTRAINT_VIOLATION", L"Request validation failed"},
        {"BAD_JSON", L"Bad request"},
        {"MISSING_HEADER", L"Internal client error"},
        {"METHOD_NOT_ALLOWED", L"Method is not allowed"},
        {"TYPE_MISMATCH", L"Bad request"},
        {"UNAUTHORIZED", L"Unauthorized"},
        {"FORBIDDEN", L"Forbidden"},
        {"NOT_FOUND", L"Not found"},
        {"CONFLICT", L"Conflict"},
        {"TOO_MANY_REQUESTS", L"Too many requests"},
        {"AI_MONTHLY_LIMIT_EXCEEDED", L"Monthly AI limit exceeded"},
        {"ACCOUNT_ALREADY_EXISTS",
         L"An account with this email address already exists. Please log in with your password, or use password "
         L"recovery if you forgot it."},
        {"INVALID_CREDENTIALS", L"Invalid email or password"},
        {"REGISTRATION_DISABLED", L"Registration is disabled"},
        {"EMAIL_NOT_VERIFIED", L"Email is not verified"},
        {"INVALID_VERIFICATION_CODE", L"Invalid verification code"},
        {"VERIFICATION_CODE_EXPIRED", L"Verification code expired"},
        {"VERIFICATION_RESEND_LIMIT_EXCEEDED", L"Verification email limit exceeded"},
        {"INVALID_INVITE", L"Invalid invite code"},
        {"INVITE_EXPIRED", L"Invite expired"},
        {"INVALID_PASSWORD_RECOVERY_CODE", L"Invalid password recovery code"},
        {"PASSWORD_RECOVERY_CODE_EXPIRED", L"Password recovery code expired"},
        {"PASSWORD_RECOVERY_LIMIT_EXCEEDED", L"Password recovery limit exceeded"},
        {"EMAIL_SEND_FAILED", L"Could not send email"},
        {"AI_UPSTREAM_ERROR", L"AI service error"},
        {"DATABASE_ERROR", L"Database error"},
        {"SERVICE_UNAVAILABLE", L"Service unavailable"},
        {"INTERNAL_ERROR", L"Internal server error"},
    };
    // Guards against a row lost by accident; whoever adds or removes a code here has to change
    // this number as well.
    ASSERT_EQ(codes.size(), 29u);
    for (const auto& [code, text] : codes) {
        SCOPED_TRACE(code);
        // The message differs from each expected text, so a match proves that the code won. The
        // one status 418 for all rows shows that the text does not depend on a status that would
        // suit the code.
        const std::string body = R"({"code": ")" + code + R"(", "message": "the service's own words"})";
        EXPECT_EQ(utf8(server_error_message(http_response{418, {}, body})), utf8(text));
    }
}

// The limit applies to the quoted body alone: neither the prefix nor the closing dots count, so a
// cut quote can be 1003 characters long.
TEST(server_error_message_test, fallback_quotes_at_most_a_thousand_characters_of_the_body)
{
    const std::wstring prefix = L"Server responded with HTTP error 502:\n\n";
    // Only the quote varies between cases; the common prefix is put in front when comparing.
    struct cut_case {
        const char* name;
        std::string body;
        std::wstring expected_quote;
    };
    // 'a' + U+00E9 take one character each but different numbers of bytes.
    std::string mixed;
    // 600 pairs are 1200 characters but 1800 bytes. The cut after 1000 characters leaves 500
    // pairs, whereas counting bytes would stop after 333 pairs and one more byte.
    for (int i = 0; i < 600; ++i)
        mixed += "a\xC3\xA9";
    std::wstring mixed_cut;
    for (int i = 0; i < 500; ++i)
        mixed_cut += L"a\u00E9";
    // U+1F600 takes two UTF-16 units: cutting after unit 1000 would split one.
    std::string emoji = std::string(999, 'b');
    // Ten emoji after 999 letters make 1019 UTF-16 units. Unit 1000 is the first half of a pair,
    // so the cut falls back to 999 and the whole emoji is dropped. The expectation is the same
    // where wchar_t has 32 bits, so the count must be in UTF-16 units there too.
    for (int i = 0; i < 10; ++i)
        emoji += "\xF0\x9F\x98\x80";

    // The rows of 1000 and 1001 characters mark the boundary: the first is quoted whole without
    // dots, the second loses one character and gains them.
    const std::vector<cut_case> cases = {
        {"999 characters", std::string(999, 'x'), std::wstring(999, L'x')},
        {"exactly 1000 characters", std::string(1000, 'x'), std::wstring(1000, L'x')},
        {"1001 characters", std::string(1001, 'x'), std::wstring(1000, L'x') + L"..."},
        {"1500 characters", std::string(1500, 'x'), std::wstring(1000, L'x') + L"..."},
        {"characters, not bytes", mixed, mixed_cut + L"..."},
        {"a surrogate pair is not split", emoji, std::wstring(999, L'b') + L"..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = server_error_message(http_response{502, {}, c.body});
        EXPECT_EQ(utf8(message), utf8(prefix + c.expected_quote));
    }
}

} // namespace
