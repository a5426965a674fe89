#include "quobit/net/document_replies.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace quobit::net {

std::string new_multipart_boundary()
{
    return "----quobit-boundary-" + new_request_id();
}

std::string multipart_filename(std::string_view name_utf8)
{
    std::string escaped;
    escaped.reserve(name_utf8.size());
    for (char c : name_utf8) {
        if (c == '"')
            escaped += "%22";
        else if (c == '\r')
            escaped += "%0D";
        else if (c == '\n')
            escaped += "%0A";
        else if (c == '\\')
            escaped += "%5C";
        else
            escaped += c;
    }
    return escaped;
}

std::string multipart_body(const std::string& boundary, const std::string& name_utf8,
                           const std::vector<std::byte>& content, const std::string& content_type)
{
    const std::string crlf = "\r\n";
    std::string body;
    body.reserve(content.size() + name_utf8.size() * 2 + content_type.size() + 4 * boundary.size() + 160);
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"name\"" + crlf + crlf;
    body += name_utf8 + crlf;
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + multipart_filename(name_utf8) + "\"" + crlf;
    body += "Content-Type: " + content_type + crlf + crlf;
    for (std::byte b : content)
        body += static_cast<char>(b);
    body += crlf + "--" + boundary + "--" + crlf;
    return body;
}

nlohmann::json update_document_body(const std::optional<std::wstring>& name, const std::optional<std::wstring>& chat_id)
{
    nlohmann::json body = nlohmann::json::object();
    body["associatedChatSessionId"] = chat_id ? nlohmann::json(to_utf8(*chat_id)) : nlohmann::json();
    if (name)
        body["name"] = to_utf8(*name);
    return body;
}

std::uint64_t size_from_number(const nlohmann::json& number)
{
    if (number.is_number_unsigned())
        return number.get<std::uint64_t>();
    if (number.is_number_integer()) {
        const std::int64_t value = number.get<std::int64_t>();
        return value < 0 ? 0 : static_cast<std::uint64_t>(value);
    }
    // Converting a double outside the target range is undefined, so the range
    // is checked on the double first. 2^64 is exact as a double.
    const double value = std::trunc(number.get<double>());
    if (!(value > 0.0))
        return 0; // negative, zero or NaN
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::int64_t nanoseconds_from_seconds(double seconds)
{
    const double value = std::trunc(seconds * 1e9);
    if (std::isnan(value))
        return 0;
    // -2^63 and 2^63 are exact as doubles; -2^63 itself fits.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

read_result<cloud_client::document> read_document(const nlohmann::json& value)
{
    read_result<int> id = read_id_field(value);
    if (!id)
        return read_error{id.error()};
    read_result<std::wstring> name = read_text_field(value, "name");
    if (!name)
        return read_error{name.error()};
    read_result<std::string> content_type = read_string_field(value, "contentType");
    if (!content_type)
        return read_error{content_type.error()};

    // read_id_field has made sure that the value is an object.
    const auto size = value.find("sizeBytes");
    if (size == value.end())
        return read_error{"missing field: \"sizeBytes\""};
    if (!size->is_number())
        return read_error{"field \"sizeBytes\" must be a number"};
    const auto updated = value.find("updatedAt");
    if (updated == value.end())
        return read_error{"missing field: \"updatedAt\""};
    if (!updated->is_number())
        return read_error{"field \"updatedAt\" must be a timestamp number"};

    std::optional<std::wstring> chat_session_id;
    if (const auto chat = value.find("associatedChatSessionId"); chat != value.end() && !chat->is_null()) {
        if (!chat->is_string())
            return read_error{"field \"associatedChatSessionId\" must be a string"};
        chat_session_id = from_utf8(chat->get<std::string>());
    }

    cloud_client::document document;
    document.id = *id;
    document.name = std::move(*name);
    document.content_type = std::move(*content_type);
    document.size_bytes = size_from_number(*size);
    const std::chrono::nanoseconds since_epoch(nanoseconds_from_seconds(updated->get<double>()));
    document.update_time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
    document.chat_session_id = std::move(chat_session_id);
    return document;
}

read_result<std::vector<cloud_client::document>> read_document_list(const nlohmann::json& value)
{
    return read_list<cloud_client::document>(value, read_document);
}

async::async_result<cloud_client::document> read_document_reply(const http_reply& reply)
{
    return read_json_reply<cloud_client::document>(reply, read_document);
}

async::async_result<std::vector<cloud_client::document>> read_document_list_reply(const http_reply& reply)
{
    return read_json_reply<std::vector<cloud_client::document>>(reply, read_document_list);
}

async::async_result<std::vector<std::byte>> read_document_content_reply(const http_reply& reply)
{
    if (std::optional<std::wstring> failure = reply_failure(reply))
        return {std::move(*failure), std::nullopt};
    const std::string& body = reply.value->body;
    std::vector<std::byte> content(body.size());
    for (std::size_t i = 0; i < body.size(); ++i)
        content[i] = static_cast<std::byte>(body[i]);
    return {std::wstring(), std::move(content)};
}

} // namespace quobit::net
