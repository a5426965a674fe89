#pragma once

#include "quobit/net/http/http_client_impl.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace support {

// An HTTP transport that records what the client hands to it, before any
// transport or server could change it (a server drops headers with empty
// values, a transport may tidy a path), and never answers.
//
//     auto transport = std::make_unique<support::recording_http_transport>();
//     auto sent = transport->requests;
//     quobit::net::http_client http(std::move(transport));
//     ... use `http` ...
//     EXPECT_EQ(sent->back().url, "http://h/api/me");
class recording_http_transport : public quobit::net::http_client_impl {
public:
    struct sent {
        quobit::net::http_request_type type;
        std::string url;
        std::map<std::string, std::string> headers;
        std::string body;
        std::chrono::milliseconds transfer_timeout;
    };

    std::unique_ptr<quobit::net::http_request_impl> request(quobit::net::http_request_type type, const std::string& url,
                                                            const std::map<std::string, std::string>& headers,
                                                            std::string body,
                                                            std::chrono::milliseconds transfer_timeout,
                                                            const completion& on_done) override;

    // Shared, so that it outlives the transport that the client owns.
    std::shared_ptr<std::vector<sent>> requests = std::make_shared<std::vector<sent>>();
};

} // namespace support
