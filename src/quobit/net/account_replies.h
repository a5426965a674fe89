#pragma once

// Readers of the account replies of the cloud service. Internal to the HTTP
// cloud client; free functions so that tests read replies without any HTTP.

#include "quobit/net/cloud_client.h"
#include "quobit/net/cloud_reply.h"
#include "quobit/net/read_result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quobit::net {

// The object under "user": "id", "email", "name", "provider", "role" and the
// optional boolean "emailVerified" (true when absent).
read_result<cloud_client::user_info> read_user_info(const nlohmann::json& reply);

// The first of "userKey", "apiKey", "api_key" and "key" that holds a string.
read_result<std::wstring> read_api_key(const nlohmann::json& reply);

async::async_result<cloud_client::user_info> read_user_info_reply(const http_reply& reply);
async::async_result<std::wstring> read_api_key_reply(const http_reply& reply);

// 401 is "not signed in", 403 with the code "EMAIL_NOT_VERIFIED" is "not
// verified"; any other reply takes the common path.
async::async_result<cloud_client::try_get_me_result> read_try_get_me_reply(const http_reply& reply);

// 401 is a rejected e-mail and password: a value without a key.
async::async_result<std::optional<std::wstring>> read_login_reply(const http_reply& reply);

// 422 with a known recovery-code error is a status; success reads "userLogin"
// and "userKey".
async::async_result<cloud_client::password_reset_result> read_reset_password_reply(const http_reply& reply);

} // namespace quobit::net
