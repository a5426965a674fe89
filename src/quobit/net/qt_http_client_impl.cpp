#include "quobit/net/qt_http_client_impl.h"

#include "quobit/net/qt_http_request_impl.h"
#include "utf/qt_conversion.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <limits>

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
                                                                const std::string& body,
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
    const QByteArray data = to_bytes(body);
    QNetworkReply* reply = nullptr;
    switch (type) {
    case http_request_type::POST:
        reply = manager_->post(request, data);
        break;
    case http_request_type::PUT:
        reply = manager_->put(request, data);
        break;
    case http_request_type::PATCH:
        reply = manager_->sendCustomRequest(request, "PATCH", data);
        break;
    case http_request_type::DELETE:
        reply = manager_->sendCustomRequest(request, "DELETE", data);
        break;
    case http_request_type::GET:
    default:
        reply = manager_->get(request);
        break;
    }

    QMetaObject::Connection finished = QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, on_done] { on_reply_finished(reply, on_done); },
        Qt::DirectConnection);
    return std::make_unique<qt_http_request_impl>(reply, finished);
}

void qt_http_client_impl::on_reply_finished(QNetworkReply* reply, const completion& on_done)
{
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (is_transfer_error(error, status)) {
        async::async_result<http_response> result;
        result.error = timed_out(reply, error) ? std::wstring(timed_out_text) : utf::to_wstring(reply->errorString());
        on_done(result);
        return;
    }

    http_response response;
    response.status = status.isValid() ? status.toInt() : 0;
    const QByteArray body = reply->readAll();
    if (is_truncated(reply, response.status, body.size())) {
        async::async_result<http_response> result;
        result.error = L"Connection closed before the whole response arrived";
        on_done(result);
        return;
    }
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.emplace(to_text(name), to_text(value)); // a repeated name keeps its first value
    response.body.assign(body.constData(), static_cast<std::size_t>(body.size()));

    async::async_result<http_response> result;
    result.value = std::move(response);
    on_done(result);
    // `reply` may be scheduled for deletion and its request gone: touch nothing.
}

} // namespace quobit::net
