/*
 * Turns a failed reply of the service into one text for the user. The body is parsed as JSON and
 * its parts are tried from the most specific to the most general; each helper returns nothing to
 * pass the choice on to the next source. When the body yields no text, the message is built from
 * the status and the raw body instead. Nothing is kept between calls except a constant table of
 * texts by error code.
 */
#include "quobit/net/server_error_message.h"

#include "utf/qt_conversion.h"
#include "utf/utf16.h"
#include "utf/utf8.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace quobit::net {

namespace {

// Longest part of a body that the fallback message quotes, in UTF-16 units.
constexpr std::size_t max_quoted_body = 1000;

// The service's error codes and what the user is told for each.
const std::map<std::string, std::wstring>& server_error_messages()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid. The language makes this first initialization safe across threads.
    static const std::map<std::string, std::wstring> messages = {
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
         L"An account with this email address already exists. Please log in with your password, or use "
         L"password recovery if you forgot it."},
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
    return messages;
}

std::optional<std::wstring> known_error_message(const std::string& code)
{
    const auto& messages = server_error_messages();
    // The match is exact and case-sensitive: "not_found" does not find "NOT_FOUND". An unknown
    // code yields nothing, which lets the caller go on to the reply's own message.
    const auto it = messages.find(code);
    if (it == messages.end())
        return std::nullopt;
    return it->second;
}

// "first_name" -> "First name".
QString field_label(const QString& key)
{
    QString label = key;
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    // An empty key is valid in JSON, and it has no first character to change.
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

// The text of a validation error's "details": one field's message alone, or a
// line per field under "Request validation failed:". Members that hold no
// string are skipped; nothing when none is left.
std::optional<std::wstring> validation_error_message(const QJsonObject& details)
{
    std::vector<std::pair<QString, QString>> fields;
    for (auto it = details.begin(); it != details.end(); ++it) { // keys in ascending order
        if (it.value().isString())
            fields.emplace_back(it.key(), it.value().toString());
    }
    if (fields.empty())
        return std::nullopt;
    // A single message is shown without its field name, so {"email": "is taken"} gives just "is
    // taken". With a second field "first_name", each line gets its label, such as "First name: is
    // too long".
    if (fields.size() == 1)
        return utf::to_wstring(fields.front().second);

    QString text = QStringLiteral("Request validation failed:");
    for (const auto& [key, message] : fields)
        text += QLatin1Char('\n') + field_label(key) + QStringLiteral(": ") + message;
    return utf::to_wstring(text);
}

std::wstring http_error_message(const http_response& response)
{
    std::wstring text = L"Server responded with HTTP error " + std::to_wstring(response.status);
    if (response.body.empty())
        return text;

    const std::wstring body = utf::from_utf8_lossy(response.body);
    text += L":\n\n";
    // The length is counted after decoding, not in bytes. A body of exactly 1000 units is quoted
    // whole; one of 1001 is cut and gets the dots.
    if (body.size() <= max_quoted_body)
        return text + body;

    // Never split a surrogate pair: a lone half is not text.
    text.append(body, 0, utf::pair_safe_length(body, max_quoted_body));
    text += L"...";
    return text;
}

// The message that the error body itself gives, if any.
std::optional<std::wstring> message_of_body(const http_response& response)
{
    // Malformed or empty input gives a null document instead of an exception, so a proxy's HTML
    // page, like a JSON array, fails the object test below and ends in the HTTP text.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(response.body.data(), static_cast<qsizetype>(response.body.size())));
    if (document.isObject()) {
        const QJsonObject error = document.object();
        // A missing code, or one that is not a string, becomes an empty string here, and the table
        // lookup is then skipped.
        const QString code = error.value(QStringLiteral("code")).toString();

        const QJsonValue details = error.value(QStringLiteral("details"));
        // This must come before the table lookup: both codes are in the table too, and its general
        // text would hide the fields. When details hold no strings, that general text, "Request
        // validation failed", is what the user gets.
        if ((code == QStringLiteral("VALIDATION_ERROR") || code == QStringLiteral("CONSTRAINT_VIOLATION"))
            && details.isObject()) {
            if (auto text = validation_error_message(details.toObject()))
                return text;
        }

        if (!code.isEmpty()) {
            if (auto text = known_error_message(code.toStdString()))
                return text;
        }

        // Reached when the code is absent or not in the table, so a new code of the service still
        // shows the text sent with it.
        const QJsonValue message = error.value(QStringLiteral("message"));
        if (message.isString())
            return utf::to_wstring(message.toString());
    }
    return std::nullopt;
}

} // namespace

std::optional<std::wstring> server_error_message(const http_response& response)
{
    // Any status outside this range counts as a failure, a redirect such as 304 included.
    if (response.status >= 200 && response.status <= 299)
        return std::nullopt;
    // An empty text from the server would show the user nothing at all.
    std::optional<std::wstring> text = message_of_body(response);
    // Covers both a body without a usable text and one whose chosen text is empty: {"message": ""}
    // with status 500 gives the HTTP error text with that body quoted.
    if (!text || text->empty())
        return http_error_message(response);
    return text;
}

} // namespace quobit::net
