#pragma once

#include "quobit/net/http/http_client_impl.h"

#include <cstddef>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace quobit::net {

// The HTTP transport over Qt Network: owns the program's one
// QNetworkAccessManager and turns each request into a QNetworkReply, reported
// through the reply's `finished` signal on the UI thread.
//
// A reply that carries an HTTP status and whose transfer completed is a value,
// whatever the status (the error codes with which Qt mirrors 4xx and 5xx
// statuses included). A transfer that broke is an error even when a status had
// arrived: connection refused or closed (a body shorter than its Content-Length
// among them), time-outs (timed_out_text), TLS failures, failed redirects,
// aborts, and a compressed body that broke off or does not decode.
//
// Replies are asked for gzip-compressed ("Accept-Encoding: gzip", unless the
// caller names encodings itself) and decoded by the reply reader, on the UI
// thread: a decoded response keeps no Content-Encoding or Content-Length
// header, which described the bytes that travelled.
class qt_http_client_impl : public http_client_impl {
public:
    qt_http_client_impl();
    // Deletes the manager, and with it every reply it still holds.
    ~qt_http_client_impl() override;

    // The transfer timeout is the request's own (QNetworkRequest::setTransferTimeout):
    // each byte received starts the wait again, so a long answer that keeps
    // coming is never cut off.
    // A body longer than `copied_body_limit` is read by the transfer from
    // where it lies, never copied.
    std::unique_ptr<http_request_impl> request(http_request_type type, const std::string& url,
                                               const std::map<std::string, std::string>& headers, std::string body,
                                               std::chrono::milliseconds transfer_timeout,
                                               const completion& on_done) override;

    // Bodies up to this many bytes go out as a copy.
    static constexpr std::size_t copied_body_limit = std::size_t(1) << 16;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace quobit::net
