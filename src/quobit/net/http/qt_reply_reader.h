#pragma once

#include "quobit/net/http/gzip_body_decoder.h"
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
// A gzip-compressed body is decoded here, a piece at a time as it is taken
// (the transport asks for gzip itself, so the toolkit passes it on as it
// travelled): at most `piece_limit` compressed bytes are read and at most
// `piece_limit` decoded bytes made in one turn. A reply is told as whole only
// when all its announced bytes arrived and every compressed body ended as
// gzip ends, with its length and checksum; otherwise it is a failed transfer,
// whatever its status.
//
// Lives on the UI thread, held by the reply's handlers and by the request;
// the reply outlives it only as far as `cut_off` says.
class qt_reply_reader : public std::enable_shared_from_this<qt_reply_reader> {
public:
    // The most bytes taken in one turn of the event loop.
    static constexpr std::size_t piece_limit = std::size_t(4) << 20;

    // The error of a reply whose body broke off, compressed or not.
    static constexpr const wchar_t* cut_short_text = L"Connection closed before the whole response arrived";
    // The error of a compressed body that is not gzip or fails its checksum.
    static constexpr const wchar_t* undecodable_text = L"The server's compressed response could not be decompressed";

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
    // Reads the reply's Content-Encoding, once its headers are there.
    void learn_encoding();
    // Takes one piece; true when more is waiting.
    bool take_piece();
    bool take_decoded_piece();
    // Takes the next piece on a later turn, unless that is asked already.
    void take_later();
    void report();
    void report_error(std::wstring text);

    QNetworkReply* reply_;
    http_client_impl::completion on_done_;
    std::string body_;
    // Every body byte read from the reply, compressed ones as they travelled.
    std::size_t received_ = 0;
    bool encoding_known_ = false;
    // Set for a gzip body.
    std::unique_ptr<gzip_body_decoder> decoder_;
    // Compressed bytes on their way to the decoder.
    std::string encoded_;
    // A Content-Encoding that nothing here decodes.
    std::string unread_encoding_;
    bool finished_ = false;
    bool later_asked_ = false;
    bool over_ = false;
};

} // namespace quobit::net
