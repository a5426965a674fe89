#pragma once

#include "quobit/net/http_request_impl.h"

#include <QMetaObject>
#include <QPointer>

class QNetworkReply;

namespace quobit::net {

// One transfer of qt_http_client_impl: owns its QNetworkReply.
class qt_http_request_impl : public http_request_impl {
public:
    // Takes over `reply`; `finished` is the connection of its finished handler.
    qt_http_request_impl(QNetworkReply* reply, QMetaObject::Connection finished);
    // Cuts the finished handler off, stops a transfer still running and hands the
    // reply to deleteLater (this may run inside the reply's own `finished`).
    ~qt_http_request_impl() override;

    qt_http_request_impl(const qt_http_request_impl&) = delete;
    qt_http_request_impl& operator=(const qt_http_request_impl&) = delete;

    // Aborts the reply; its `finished`, and so the completion, fire inside this call.
    void abort() override;

    // The dynamic property that `abort` sets on the reply first: Qt reports a
    // transfer that timed out as cancelled too, and only this tells the two apart.
    static constexpr const char* aborted_property = "quobit_aborted_by_caller";

private:
    // Guarded: the manager deletes the replies it still holds when it dies.
    QPointer<QNetworkReply> reply_;
    QMetaObject::Connection finished_;
};

} // namespace quobit::net
