#pragma once

#include <string>

namespace quobit::net {
class http_client;
}

namespace quobit {

// How documents reach the OpenAI service when the program runs in OpenAI mode:
// the application's own HTTP client, the user's key and the model.
class openai_settings {
public:
    // The client is not owned and outlives every copy of the record.
    openai_settings(net::http_client& client, std::wstring key, std::wstring model);

    net::http_client& get_client() const { return *client_; }
    const std::wstring& get_key() const { return key_; }
    const std::wstring& get_model() const { return model_; }

private:
    net::http_client* client_;
    std::wstring key_;
    std::wstring model_;
};

} // namespace quobit
