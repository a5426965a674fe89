#include "quobit/net/http/qt_http_client_impl.h"

#include "quobit/net/http/body_device.h"
#include "quobit/net/http/qt_http_request_impl.h"
#include "quobit/net/http/qt_reply_reader.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace quobit::net {

namespace {

QByteArray to_bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

qt_http_client_impl::qt_http_client_impl() = default;

qt_http_client_impl::~qt_http_client_impl() = default;

std::unique_ptr<http_request_impl> qt_http_client_impl::request(http_request_type type, const std::string& url,
                                                                const std::map<std::string, std::string>& headers,
                                                                std::string body,
                                                                std::chrono::milliseconds transfer_timeout,
                                                                const completion& on_done)
{
    QNetworkRequest request(
        QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::TolerantMode));
    // Qt reads 0 as "no timeout": the shortest wait is one millisecond.
    request.setTransferTimeout(static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(transfer_timeout.count(), 1, std::numeric_limits<int>::max())));
    for (const auto& [name, value] : headers)
        request.setRawHeader(to_bytes(name), to_bytes(value));
    // Asked for here, so that the toolkit leaves a compressed reply as it
    // travelled and the reply reader decodes it: the toolkit would hand on a
    // compressed body that broke off as whole, and refuse a long one that
    // compresses well.
    if (!request.hasRawHeader("Accept-Encoding"))
        request.setRawHeader("Accept-Encoding", "gzip");

    // Made at the first request: the program builds this object before the
    // toolkit's application object, which the manager hooks into.
    if (!manager_)
        manager_ = std::make_unique<QNetworkAccessManager>();
    // A long body is read by the transfer where it lies, from a device that
    // holds it; a short one is copied, which costs less than the device.
    body_device* device = nullptr;
    QByteArray data;
    if (type != http_request_type::GET) {
        if (body.size() > copied_body_limit)
            device = new body_device(std::move(body));
        else
            data = to_bytes(body);
    }
    QNetworkReply* reply = nullptr;
    switch (type) {
    case http_request_type::POST:
        reply = device ? manager_->post(request, device) : manager_->post(request, data);
        break;
    case http_request_type::PUT:
        reply = device ? manager_->put(request, device) : manager_->put(request, data);
        break;
    case http_request_type::PATCH:
        reply = device ? manager_->sendCustomRequest(request, "PATCH", device)
                       : manager_->sendCustomRequest(request, "PATCH", data);
        break;
    case http_request_type::DELETE:
        reply = device ? manager_->sendCustomRequest(request, "DELETE", device)
                       : manager_->sendCustomRequest(request, "DELETE", data);
        break;
    case http_request_type::GET:
    default:
        reply = manager_->get(request);
        break;
    }
    // The device lives as long as the reply, which reads it until it is finished.
    if (device)
        device->setParent(reply);

    // The body is taken as it arrives, a bounded piece on each turn of the
    // event loop: a long reply is never copied whole on the UI thread.
    return std::make_unique<qt_http_request_impl>(reply, qt_reply_reader::start(reply, on_done));
}

} // namespace quobit::net
