#pragma once

#include "quobit/net/http/http_request_impl.h"

#include <QPointer>

#include <memory>

class QNetworkReply;

namespace quobit::net {

class qt_reply_reader;

// One transfer of qt_http_client_impl: owns its QNetworkReply.
class qt_http_request_impl : public http_request_impl {
public:
    // Takes over `reply`, whose body `reader` takes and reports.
    qt_http_request_impl(QNetworkReply* reply, std::shared_ptr<qt_reply_reader> reader);
    // Cuts the reader off, stops a transfer still running and hands the reply
    // to deleteLater (this may run inside the reply's own `finished`).
    ~qt_http_request_impl() override;

    qt_http_request_impl(const qt_http_request_impl&) = delete;
    qt_http_request_impl& operator=(const qt_http_request_impl&) = delete;

    // Aborts the reply; its `finished`, and so the completion, fire inside this
    // call. A reply that has finished while its body is still being taken
    // reports the abort from here too.
    void abort() override;

    // The dynamic property that `abort` sets on the reply first: Qt reports a
    // transfer that timed out as cancelled too, and only this tells the two apart.
    static constexpr const char* aborted_property = "quobit_aborted_by_caller";

private:
    // Guarded: the manager deletes the replies it still holds when it dies.
    QPointer<QNetworkReply> reply_;
    std::shared_ptr<qt_reply_reader> reader_;
};

} // namespace quobit::net
