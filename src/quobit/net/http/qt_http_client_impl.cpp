#include "quobit/net/http/qt_http_client_impl.h"

#include "quobit/net/http/body_device.h"
#include "quobit/net/http/qt_http_request_impl.h"
#include "utf/qt_conversion.h"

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

// The text of `bytes` up to its first zero byte.
std::string to_text(const QByteArray& bytes)
{
    const char* begin = bytes.constData();
    return std::string(begin, std::find(begin, begin + bytes.size(), '\0'));
}

// Whether Qt's error for a reply only mirrors its HTTP error status (Qt reports
// 401, 403, 404, 500 and the like as network errors too). Such a response arrived
// and is a value with its body.
bool mirrors_status(QNetworkReply::NetworkError error, int status)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return status == 407;
    default:
        return false;
    }
}

// Whether a finished reply is a failed transfer rather than a response. Every
// error that does not merely mirror the status broke the transfer, and is one
// even when a status line had arrived before: the connection closed in the middle
// of the body, a time-out, a TLS failure, an abort, a redirect that could not be
// followed, a protocol breakdown.
bool is_transfer_error(QNetworkReply::NetworkError error, const QVariant& status)
{
    if (error == QNetworkReply::NoError)
        return false;
    return !status.isValid() || !mirrors_status(error, status.toInt());
}

// Whether the transfer ended because nothing arrived for its transfer timeout.
// Qt reports that as a cancelled transfer, as it does an abort by the caller,
// which marks its own aborts on the reply.
bool timed_out(QNetworkReply* reply, QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::TimeoutError)
        return true;
    return error == QNetworkReply::OperationCanceledError
        && !reply->property(qt_http_request_impl::aborted_property).toBool();
}

// Whether a response that Qt reports as complete lacks part of its body.
//
// With an error status Qt may report the status instead of the connection that
// closed in the middle of the body; the announced length still tells. Replies
// that Qt decompressed are not checked: their body is longer than what travelled.
bool is_truncated(QNetworkReply* reply, int status, qsizetype body_size)
{
    if ((status >= 100 && status < 200) || status == 204 || status == 304)
        return false; // no body, whatever the headers announce
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return false;
    if (!reply->hasRawHeader("Content-Length"))
        return false;
    bool ok = false;
    const qlonglong announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && body_size < announced;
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

    // The body is taken as it arrives, a piece at a time, each piece on its
    // own turn of the event loop: a long reply is never copied whole on the
    // UI thread when it ends.
    auto received = std::make_shared<std::string>();
    QObject::connect(
        reply, &QNetworkReply::readyRead, reply, [reply, received] { take_available(reply, *received); },
        Qt::DirectConnection);
    QMetaObject::Connection finished = QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, on_done, received] { on_reply_finished(reply, std::move(*received), on_done); }, Qt::DirectConnection);
    return std::make_unique<qt_http_request_impl>(reply, finished);
}

void qt_http_client_impl::take_available(QNetworkReply* reply, std::string& body)
{
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return;
    const std::size_t had = body.size();
    const auto wanted = had + static_cast<std::size_t>(available);
    if (wanted > body.capacity()) {
        // Room for the whole announced body at once where it is announced,
        // so that the bytes already taken are not moved again.
        std::size_t room = std::max(wanted, 2 * body.capacity());
        bool ok = false;
        const qlonglong announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > 0 && static_cast<std::size_t>(announced) > room
            && static_cast<std::size_t>(announced) <= longest_reserved_body)
            room = static_cast<std::size_t>(announced);
        body.reserve(room);
    }
    body.resize(wanted);
    const qint64 read = reply->read(body.data() + had, available);
    body.resize(had + static_cast<std::size_t>(std::max<qint64>(read, 0)));
}

void qt_http_client_impl::on_reply_finished(QNetworkReply* reply, std::string&& received, const completion& on_done)
{
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (is_transfer_error(error, status)) {
        async::async_result<http_response> result;
        result.error = timed_out(reply, error) ? std::wstring(timed_out_text) : utf::to_wstring(reply->errorString());
        on_done(std::move(result));
        return;
    }

    http_response response;
    response.status = status.isValid() ? status.toInt() : 0;
    response.body = std::move(received);
    take_available(reply, response.body);
    if (is_truncated(reply, response.status, static_cast<qsizetype>(response.body.size()))) {
        async::async_result<http_response> result;
        result.error = L"Connection closed before the whole response arrived";
        on_done(std::move(result));
        return;
    }
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.emplace(to_text(name), to_text(value)); // a repeated name keeps its first value

    async::async_result<http_response> result;
    result.value = std::move(response);
    on_done(std::move(result));
    // `reply` may be scheduled for deletion and its request gone: touch nothing.
}

} // namespace quobit::net
