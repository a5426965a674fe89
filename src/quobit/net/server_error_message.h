#pragma once

#include "quobit/net/http/http_response.h"

#include <optional>
#include <string>

namespace quobit::net {

// The user message of a failed call to the cloud service or the AI service;
// nothing when the status lies from 200 to 299. Otherwise, in this order: the
// text of a validation error's details, the fixed text of a known error code,
// the reply's own "message", or "Server responded with HTTP error " with the
// status and the start of the body. Never throws.
std::optional<std::wstring> server_error_message(const http_response& response);

} // namespace quobit::net
