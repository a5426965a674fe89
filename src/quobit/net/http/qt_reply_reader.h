#pragma once

#include "quobit/net/http/http_client_impl.h"

#include <cstddef>
#include <memory>
#include <string>

class QNetworkReply;

namespace quobit::net {

// Takes the body of one QNetworkReply as it arrives and reports the reply once
// it is whole. Each turn of the event loop takes at most `piece_limit` bytes:
// the transfer runs on a thread of its own and keeps what it receives in the
// reply until it is taken, so the bytes that arrive while the UI thread is
// busy pile up, tens of megabytes of a fast local answer, and taking them all
// at once would hold the window. What is left waits for the next turn; a
// finished reply is reported when its last piece is taken.
//
// Lives on the UI thread, held by the reply's handlers and by the request;
// the reply outlives it only as far as `cut_off` says.
class qt_reply_reader : public std::enable_shared_from_this<qt_reply_reader> {
public:
    // The most bytes taken in one turn of the event loop.
    static constexpr std::size_t piece_limit = std::size_t(4) << 20;

    // Starts reading `reply`, which is not owned; `on_done` is called once,
    // unless `cut_off` comes first.
    static std::shared_ptr<qt_reply_reader> start(QNetworkReply* reply, http_client_impl::completion on_done);

    qt_reply_reader(QNetworkReply* reply, http_client_impl::completion on_done);

    qt_reply_reader(const qt_reply_reader&) = delete;
    qt_reply_reader& operator=(const qt_reply_reader&) = delete;

    // Nothing more is read or reported: the request is gone.
    void cut_off();

    // For a reply that has finished but whose body is still being taken (the
    // transfer can no longer be aborted): reports the abort now, as the
    // transfer would, and returns true. False for any other reply.
    bool abort_while_taking();

private:
    void on_ready_read();
    void on_finished();
    // Takes one piece; true when more is waiting.
    bool take_piece();
    // Takes the next piece on a later turn, unless that is asked already.
    void take_later();
    void report();
    void report_error(std::wstring text);

    QNetworkReply* reply_;
    http_client_impl::completion on_done_;
    std::string body_;
    bool finished_ = false;
    bool later_asked_ = false;
    bool over_ = false;
};

} // namespace quobit::net
