#include "quobit/net/http/qt_http_request_impl.h"

#include "quobit/net/http/qt_reply_reader.h"

#include <QNetworkReply>

#include <memory>
#include <utility>

namespace quobit::net {

qt_http_request_impl::qt_http_request_impl(QNetworkReply* reply, std::shared_ptr<qt_reply_reader> reader)
    : reply_(reply), reader_(std::move(reader))
{}

qt_http_request_impl::~qt_http_request_impl()
{
    reader_->cut_off();
    if (QNetworkReply* reply = reply_.data()) {
        if (!reply->isFinished())
            reply->abort(); // its `finished` reaches nobody any more
        // Deferred: the request is often destroyed from inside this reply's
        // `finished` handler.
        reply->deleteLater();
    }
}

void qt_http_request_impl::abort()
{
    // Only the reply and the reader, kept in locals, are touched: the
    // completion that runs inside abort may destroy this object.
    const std::shared_ptr<qt_reply_reader> reader = reader_;
    if (QNetworkReply* reply = reply_.data()) {
        reply->setProperty(aborted_property, true);
        if (reader->abort_while_taking())
            return;
        reply->abort();
    }
}

} // namespace quobit::net
