#pragma once

#include <optional>
#include <string>

namespace quobit::ai::openai {

// Where the OpenAI API lives unless the environment says otherwise.
extern const std::string default_base_url;

// True for an absolute http or https URL with a host, without user
// information (it would be logged with every request), query or fragment (the
// endpoint paths are appended to it).
bool is_valid_base_url(const std::string& url);

// The value of OPENAI_BASE_URL, as it is set, when it is neither blank nor a
// valid base URL: the program refuses to start with it. Nothing otherwise.
std::optional<std::string> invalid_base_url_setting();

// The base URL (scheme, host and optional port and path) of the OpenAI API,
// UTF-8, without a trailing "/": the environment variable OPENAI_BASE_URL when
// it is set and not blank, else `default_base_url`. A value that is not a
// valid base URL is returned as it stands (trimmed), so that requests fail
// instead of going, with the key, to the default endpoint. Read afresh on
// every call.
std::string get_base_url();

} // namespace quobit::ai::openai
