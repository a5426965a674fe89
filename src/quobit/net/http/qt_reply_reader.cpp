#include "quobit/net/http/qt_reply_reader.h"

#include "quobit/net/http/gzip_body_decoder.h"
#include "quobit/net/http/qt_http_request_impl.h"
#include "utf/qt_conversion.h"

#include <QByteArray>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <string_view>
#include <utility>

namespace quobit::net {

namespace {

// The longest announced reply body that is given its room at once.
constexpr std::size_t longest_reserved_body = std::size_t(1) << 30;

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
    // Only error statuses are mirrored: an error that comes with a success
    // broke the transfer of its body.
    if (status < 400)
        return false;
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

// Whether a response that Qt reports as complete lacks part of its body, from
// the bytes that travelled (compressed ones, for a compressed body).
//
// With an error status Qt may report the status instead of the connection that
// closed in the middle of the body; the announced length still tells.
bool is_truncated(QNetworkReply* reply, int status, std::size_t received)
{
    if ((status >= 100 && status < 200) || status == 204 || status == 304)
        return false; // no body, whatever the headers announce
    if (!reply->hasRawHeader("Content-Length"))
        return false;
    bool ok = false;
    const qlonglong announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && announced > 0 && received < static_cast<qulonglong>(announced);
}

// Whether a response header no longer describes a body that was decoded here.
bool describes_encoded_body(const QByteArray& name)
{
    return name.compare("Content-Encoding", Qt::CaseInsensitive) == 0
        || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
}

} // namespace

std::shared_ptr<qt_reply_reader> qt_reply_reader::start(QNetworkReply* reply, http_client_impl::completion on_done)
{
    auto reader = std::make_shared<qt_reply_reader>(reply, std::move(on_done));
    QObject::connect(
        reply, &QNetworkReply::readyRead, reply, [reader] { reader->on_ready_read(); }, Qt::DirectConnection);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reader] { reader->on_finished(); }, Qt::DirectConnection);
    return reader;
}

qt_reply_reader::qt_reply_reader(QNetworkReply* reply, http_client_impl::completion on_done)
    : reply_(reply), on_done_(std::move(on_done))
{}

void qt_reply_reader::cut_off()
{
    over_ = true;
}

bool qt_reply_reader::abort_while_taking()
{
    if (!finished_ || over_)
        return false;
    report_error(L"Operation canceled");
    return true;
}

void qt_reply_reader::on_ready_read()
{
    if (over_)
        return;
    if (take_piece())
        take_later();
}

void qt_reply_reader::on_finished()
{
    if (over_)
        return;
    finished_ = true;
    const QNetworkReply::NetworkError error = reply_->error();
    if (is_transfer_error(error, reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute))) {
        report_error(timed_out(reply_, error) ? std::wstring(http_client_impl::timed_out_text)
                                              : utf::to_wstring(reply_->errorString()));
        return;
    }
    if (take_piece())
        take_later(); // reported once the last piece is taken
    else
        report();
}

void qt_reply_reader::learn_encoding()
{
    encoding_known_ = true;
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed();
    if (encoding.isEmpty() || encoding.compare("identity", Qt::CaseInsensitive) == 0)
        return;
    if (gzip_body_decoder::reads(std::string_view(encoding.constData(), static_cast<std::size_t>(encoding.size()))))
        decoder_ = std::make_unique<gzip_body_decoder>();
    else
        unread_encoding_ = encoding.toStdString();
}

bool qt_reply_reader::take_piece()
{
    if (!encoding_known_)
        learn_encoding();
    if (decoder_)
        return take_decoded_piece();
    const qint64 available = reply_->bytesAvailable();
    if (available <= 0)
        return false;
    const std::size_t taken = std::min(static_cast<std::size_t>(available), piece_limit);
    const std::size_t had = body_.size();
    const std::size_t wanted = had + taken;
    if (wanted > body_.capacity()) {
        // Room for the whole announced body at once where it is announced,
        // so that the bytes already taken are not moved again.
        std::size_t room = std::max(wanted, 2 * body_.capacity());
        bool ok = false;
        const qlonglong announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > 0 && static_cast<std::size_t>(announced) > room
            && static_cast<std::size_t>(announced) <= longest_reserved_body)
            room = static_cast<std::size_t>(announced);
        body_.reserve(room);
    }
    body_.resize(wanted);
    const qint64 read = reply_->read(body_.data() + had, static_cast<qint64>(taken));
    body_.resize(had + static_cast<std::size_t>(std::max<qint64>(read, 0)));
    received_ += static_cast<std::size_t>(std::max<qint64>(read, 0));
    // A reply that gives nothing although it tells of more would be asked
    // again and again.
    return read > 0 && reply_->bytesAvailable() > 0;
}

bool qt_reply_reader::take_decoded_piece()
{
    // New bytes are read only once those read before are decoded, so that
    // neither side of a turn grows past a piece.
    if (!decoder_->has_work()) {
        const qint64 available = reply_->bytesAvailable();
        if (available <= 0)
            return false;
        encoded_.resize(std::min(static_cast<std::size_t>(available), piece_limit));
        const qint64 read = reply_->read(encoded_.data(), static_cast<qint64>(encoded_.size()));
        if (read <= 0)
            return false;
        received_ += static_cast<std::size_t>(read);
        decoder_->give(std::string_view(encoded_.data(), static_cast<std::size_t>(read)));
    }
    // Bytes that fail to decode are still taken, and thrown away: the reply
    // is told as broken once it has finished.
    decoder_->inflate(body_, piece_limit);
    return decoder_->has_work() || reply_->bytesAvailable() > 0;
}

void qt_reply_reader::take_later()
{
    if (later_asked_)
        return;
    later_asked_ = true;
    // Runs only while the reply lives; a request gone meanwhile has cut it off.
    QMetaObject::invokeMethod(
        reply_,
        [self = shared_from_this()] {
            self->later_asked_ = false;
            if (self->over_)
                return;
            if (self->take_piece())
                self->take_later();
            else if (self->finished_)
                self->report();
        },
        Qt::QueuedConnection);
}

void qt_reply_reader::report()
{
    over_ = true;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    http_response response;
    response.status = status.isValid() ? status.toInt() : 0;
    if (is_truncated(reply_, response.status, received_)
        || (decoder_ && !decoder_->is_whole() && !decoder_->is_broken())) {
        report_error(std::wstring(cut_short_text));
        return;
    }
    if (decoder_ && decoder_->is_broken()) {
        report_error(std::wstring(undecodable_text));
        return;
    }
    if (!unread_encoding_.empty()) {
        report_error(L"The server sent its response compressed as \""
                     + utf::to_wstring(QString::fromLatin1(unread_encoding_)) + L"\", which this program cannot read");
        return;
    }
    response.body = std::move(body_);
    for (const auto& [name, value] : reply_->rawHeaderPairs()) {
        if (decoder_ && describes_encoded_body(name))
            continue;
        response.headers.emplace(to_text(name), to_text(value)); // a repeated name keeps its first value
    }

    async::async_result<http_response> result;
    result.value = std::move(response);
    const http_client_impl::completion on_done = std::move(on_done_);
    on_done(std::move(result));
    // The request may be gone and the reply scheduled for deletion: touch nothing.
}

void qt_reply_reader::report_error(std::wstring text)
{
    over_ = true;
    async::async_result<http_response> result;
    result.error = std::move(text);
    const http_client_impl::completion on_done = std::move(on_done_);
    on_done(std::move(result));
}

} // namespace quobit::net
