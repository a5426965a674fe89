#include "quobit/session/openai_settings.h"

#include <utility>

namespace quobit {

openai_settings::openai_settings(net::http_client& client, std::wstring key, std::wstring model)
    : client_(&client), key_(std::move(key)), model_(std::move(model))
{}

} // namespace quobit
