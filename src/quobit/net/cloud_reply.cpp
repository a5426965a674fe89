#include "quobit/net/cloud_reply.h"

#include "quobit/net/server_error_message.h"
#include "quobit/runtime/json_depth.h"
#include "utf/qt_conversion.h"
#include "utf/utf8.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace quobit::net {

std::string to_utf8(const std::wstring& text)
{
    return utf::to_utf8_lossy(text);
}

std::wstring from_utf8(std::string_view bytes)
{
    return utf::from_utf8_lossy(bytes);
}

std::string new_request_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string encode_path_segment(std::string_view utf8)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(utf8.size());
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            result += c;
        } else {
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0x0F];
        }
    }
    return result;
}

std::string serialize_body(const nlohmann::json& body)
{
    return body.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

void set_text_field(nlohmann::json& body, const std::wstring& text)
{
    body["text"] = to_utf8(text);
}

read_result<nlohmann::json> parse_json_body(std::string_view body)
{
    if (json_nesting_exceeds(body))
        return read_error{"malformed JSON"};
    nlohmann::json json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded())
        return read_error{"malformed JSON"};
    return json;
}

read_result<std::string> read_string_field(const nlohmann::json& value, const char* name)
{
    if (!value.is_object())
        return read_error{std::string("missing field: \"") + name + "\""};
    const auto member = value.find(name);
    if (member == value.end())
        return read_error{std::string("missing field: \"") + name + "\""};
    if (!member->is_string())
        return read_error{std::string("field \"") + name + "\" must be a string"};
    return member->get<std::string>();
}

read_result<std::wstring> read_text_field(const nlohmann::json& value, const char* name)
{
    read_result<std::string> text = read_string_field(value, name);
    if (!text)
        return read_error{text.error()};
    return from_utf8(*text);
}

read_result<int> read_id_field(const nlohmann::json& value)
{
    if (!value.is_object())
        return read_error{"missing field: \"id\""};
    const auto member = value.find("id");
    if (member == value.end())
        return read_error{"missing field: \"id\""};
    if (member->is_number_unsigned())
        return static_cast<int>(static_cast<std::uint32_t>(member->get<std::uint64_t>()));
    if (member->is_number_integer())
        return static_cast<int>(static_cast<std::uint32_t>(member->get<std::int64_t>()));
    return read_error{"field \"id\" must be an integer"};
}

std::optional<std::string> first_string_member(const nlohmann::json& value, std::initializer_list<const char*> keys)
{
    if (!value.is_object())
        return std::nullopt;
    for (const char* key : keys) {
        const auto member = value.find(key);
        if (member != value.end() && member->is_string())
            return member->get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> error_code(std::string_view body)
{
    if (json_nesting_exceeds(body))
        return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    return first_string_member(json, {"code"});
}

std::optional<std::wstring> reply_failure(const http_reply& reply)
{
    if (!reply.value)
        return reply.error;
    return server_error_message(*reply.value);
}

async::async_result<bool> read_bool_reply(const http_reply& reply)
{
    if (std::optional<std::wstring> failure = reply_failure(reply))
        return failed_reply<bool>(reply, std::move(*failure));
    return {std::wstring(), true};
}

} // namespace quobit::net
