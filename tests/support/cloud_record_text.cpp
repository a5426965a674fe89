/*
 * Turns the cloud client's records into single lines of text, and converts between wide text,
 * UTF-8 and raw bytes. The describe overloads build on utf8_of, and the list and result templates
 * in the header call them for their elements and values, so a change of wording here shows up in
 * those lines too.
 */
#include "support/cloud_record_text.h"

#include "tmvc/qt/qstring_conversion.h"

namespace support {

using quobit::net::cloud_client;

std::string utf8_of(const std::wstring& text)
{
    return tmvc::qt::to_qstring(text).toStdString();
}

// Copies one byte per char with no conversion; the view carries its length, so null characters are
// kept.
std::vector<std::byte> bytes_of(std::string_view text)
{
    std::vector<std::byte> result;
    for (char c : text)
        result.push_back(static_cast<std::byte>(c));
    return result;
}

std::string text_of(const std::vector<std::byte>& content)
{
    std::string text;
    for (std::byte b : content)
        text.push_back(static_cast<char>(b));
    return text;
}

// The cast cuts toward zero: 1999 ms after the epoch gives 1.
long long seconds_of(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::string describe(const std::wstring& text)
{
    return utf8_of(text);
}

std::string describe(bool value)
{
    return value ? "true" : "false";
}

std::string describe(const std::optional<std::wstring>& key)
{
    // A key that is present but empty gives "key " and not "no key".
    return key ? "key " + utf8_of(*key) : "no key";
}

std::string describe(const cloud_client::user_info& user)
{
    return std::to_string(user.id) + " " + utf8_of(user.email) + " " + utf8_of(user.name) + " " + utf8_of(user.provider)
        + " " + utf8_of(user.role) + (user.email_verified ? " verified" : " unverified");
}

std::string describe(const cloud_client::try_get_me_result& result)
{
    return "status " + std::to_string(result.status) + ": " + describe(result.user);
}

std::string describe(const cloud_client::password_reset_result& result)
{
    return "status " + std::to_string(result.status) + " login '" + utf8_of(result.user_login) + "' key "
        + utf8_of(result.user_key);
}

std::string describe(const cloud_client::chat_message& message)
{
    return utf8_of(message.role) + ": " + utf8_of(message.text);
}

std::string describe(const cloud_client::tools_message_response& response)
{
    return "type " + std::to_string(response.type) + " '" + utf8_of(response.content) + "' tool '"
        + utf8_of(response.tool_name) + "' call '" + response.call_id + "' args '" + utf8_of(response.arguments) + "'";
}

std::string describe(const cloud_client::user_action& action)
{
    // Only a top-level "icon" key counts. Other data is dumped compactly on one line, with invalid
    // UTF-8 replaced, because the default error handler would throw.
    const std::string data = action.data.contains("icon")
        ? "icon"
        : action.data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::to_string(action.id) + "#" + std::to_string(action.order_index) + " " + utf8_of(action.name) + " / "
        + utf8_of(action.prompt) + " " + data;
}

std::string describe(const cloud_client::document& document)
{
    const long long seconds = seconds_of(document.update_time);
    // The limit itself counts as now: with record_text_now_from at 1000, 999 is written "999" and
    // 1000 is written "now".
    const std::string time = seconds >= record_text_now_from ? "now" : std::to_string(seconds);
    return std::to_string(document.id) + " " + utf8_of(document.name) + " " + document.content_type + " "
        + std::to_string(document.size_bytes) + "B t=" + time
        + " chat=" + (document.chat_session_id ? utf8_of(*document.chat_session_id) : "none");
}

std::string describe(const std::vector<std::byte>& content)
{
    return "bytes '" + text_of(content) + "'";
}

} // namespace support
