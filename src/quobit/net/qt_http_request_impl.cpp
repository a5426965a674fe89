#include "quobit/net/qt_http_request_impl.h"

#include <QNetworkReply>

namespace quobit::net {

qt_http_request_impl::qt_http_request_impl(QNetworkReply* reply, QMetaObject::Connection finished)
    : reply_(reply), finished_(finished)
{}

qt_http_request_impl::~qt_http_request_impl()
{
    QObject::disconnect(finished_);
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
    // Only the reply, kept in a local, is touched: the completion that runs
    // inside abort may destroy this object.
    if (QNetworkReply* reply = reply_.data()) {
        reply->setProperty(aborted_property, true);
        reply->abort();
    }
}

} // namespace quobit::net
