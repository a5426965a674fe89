#pragma once

#include <string>

namespace quobit::ai::openai {

// Where the OpenAI API lives unless the environment says otherwise.
extern const std::string default_base_url;

// The base URL (scheme, host and optional port) of the OpenAI API, UTF-8,
// without a trailing "/": the environment variable OPENAI_BASE_URL when it is
// set and not empty, else `default_base_url`. Read afresh on every call.
std::string get_base_url();

} // namespace quobit::ai::openai
