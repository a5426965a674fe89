#include "quobit/net/account_replies.h"

#include <utility>

namespace quobit::net {

read_result<cloud_client::user_info> read_user_info(const nlohmann::json& reply)
{
    const auto user = reply.is_object() ? reply.find("user") : reply.end();
    if (!reply.is_object() || user == reply.end() || !user->is_object())
        return read_error{"missing or invalid field: \"user\""};

    cloud_client::user_info info;
    read_result<int> id = read_id_field(*user);
    if (!id)
        return read_error{id.error()};
    info.id = *id;
    const std::pair<const char*, std::wstring*> texts[] = {
        {"email", &info.email}, {"name", &info.name}, {"provider", &info.provider}, {"role", &info.role}};
    for (const auto& [key, field] : texts) {
        read_result<std::wstring> text = read_text_field(*user, key);
        if (!text)
            return read_error{text.error()};
        *field = std::move(*text);
    }
    if (const auto verified = user->find("emailVerified"); verified != user->end()) {
        if (!verified->is_boolean())
            return read_error{"field \"emailVerified\" must be a boolean"};
        info.email_verified = verified->get<bool>();
    }
    return info;
}

read_result<std::wstring> read_api_key(const nlohmann::json& reply)
{
    if (std::optional<std::string> key = first_string_member(reply, {"userKey", "apiKey", "api_key", "key"}))
        return from_utf8(*key);
    return read_error{"response does not contain api key"};
}

async::async_result<cloud_client::user_info> read_user_info_reply(const http_reply& reply)
{
    return read_json_reply<cloud_client::user_info>(reply, read_user_info);
}

async::async_result<std::wstring> read_api_key_reply(const http_reply& reply)
{
    return read_json_reply<std::wstring>(reply, read_api_key);
}

async::async_result<cloud_client::try_get_me_result> read_try_get_me_reply(const http_reply& reply)
{
    using result = cloud_client::try_get_me_result;
    if (!reply.value)
        return {reply.error, std::nullopt};
    const http_response& response = *reply.value;
    if (response.status == 401)
        return {std::wstring(), result{1, {}}};
    if (response.status == 403 && error_code(response.body) == "EMAIL_NOT_VERIFIED")
        return {std::wstring(), result{2, {}}};
    return read_json_reply<result>(reply, [](const nlohmann::json& json) -> read_result<result> {
        read_result<cloud_client::user_info> user = read_user_info(json);
        if (!user)
            return read_error{user.error()};
        return result{0, std::move(*user)};
    });
}

async::async_result<std::optional<std::wstring>> read_login_reply(const http_reply& reply)
{
    using result = std::optional<std::wstring>;
    if (!reply.value)
        return {reply.error, std::nullopt};
    if (reply.value->status == 401)
        return {std::wstring(), result()};
    return read_json_reply<result>(reply, [](const nlohmann::json& json) -> read_result<result> {
        read_result<std::wstring> key = read_api_key(json);
        if (!key)
            return read_error{key.error()};
        return result(std::move(*key));
    });
}

async::async_result<cloud_client::password_reset_result> read_reset_password_reply(const http_reply& reply)
{
    using result = cloud_client::password_reset_result;
    if (!reply.value)
        return {reply.error, std::nullopt};
    const http_response& response = *reply.value;
    if (response.status == 422) {
        const std::optional<std::string> code = error_code(response.body);
        if (code == "INVALID_PASSWORD_RECOVERY_CODE")
            return {std::wstring(), result{{}, {}, 1}};
        if (code == "PASSWORD_RECOVERY_CODE_EXPIRED")
            return {std::wstring(), result{{}, {}, 2}};
    }
    return read_json_reply<result>(reply, [](const nlohmann::json& json) -> read_result<result> {
        read_result<std::wstring> login = read_text_field(json, "userLogin");
        read_result<std::wstring> key = read_text_field(json, "userKey");
        if (std::optional<read_error> failure = first_failure(login, key))
            return *failure;
        return result{std::move(*login), std::move(*key), 0};
    });
}

} // namespace quobit::net
