#include "quobit/net/http/qt_reply_reader.h"

#include "quobit/net/http/qt_http_request_impl.h"

#include "support/gzipped.h"
#include "support/repeated_text.h"
#include "support/wait_until.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using quobit::async::async_result;
using quobit::net::http_response;
using quobit::net::qt_http_request_impl;
using quobit::net::qt_reply_reader;

constexpr qint64 piece = static_cast<qint64>(qt_reply_reader::piece_limit);

// A reply whose bytes the test lets arrive: all that has arrived is
// available at once, as in a reply whose transfer ran ahead of the UI thread.
class arriving_reply : public QNetworkReply {
public:
    arriving_reply()
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    }

    void arrive(const QByteArray& bytes)
    {
        data_ += bytes;
        emit readyRead();
    }

    void finish()
    {
        setFinished(true);
        emit finished();
    }

    void abort() override { ++aborts; }

    void fail(NetworkError code) { setError(code, QStringLiteral("failed")); }
    void set_status(int status) { setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status); }
    void set_header(const QByteArray& name, const QByteArray& value) { setRawHeader(name, value); }

    qint64 bytesAvailable() const override { return data_.size() - at_; }

    int aborts = 0;
    qint64 largest_read = 0;

protected:
    qint64 readData(char* out, qint64 most) override
    {
        const qint64 n = std::min(most, data_.size() - at_);
        std::memcpy(out, data_.constData() + at_, static_cast<std::size_t>(n));
        at_ += n;
        largest_read = std::max(largest_read, n);
        return n;
    }

private:
    QByteArray data_;
    qint64 at_ = 0;
};

struct outcome {
    int calls = 0;
    std::optional<async_result<http_response>> result;

    quobit::net::http_client_impl::completion on_done()
    {
        return [this](async_result<http_response>&& r) {
            ++calls;
            result = std::move(r);
        };
    }
};

// Bytes in a pattern that a shifted, repeated or dropped piece breaks.
QByteArray patterned(qint64 size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed + i / 4093) % 251);
    return bytes;
}

// A reply that arrives, all of it or in parts, faster than the UI thread
// takes it: each turn takes one piece, the report comes once the last is
// taken, and the body is whole.
TEST(qt_reply_reader_test, piled_up_reply_is_taken_a_piece_a_turn_and_arrives_whole)
{
    struct arrival_case {
        const char* name;
        std::vector<qint64> parts;
    };
    const std::vector<arrival_case> cases = {
        {"all before the end", {3 * piece + 5}},
        {"in parts", {piece / 2, 2 * piece + 1, piece}},
        {"exactly pieces", {2 * piece}},
        {"less than a piece", {piece - 1}},
    };
    int seed = 0;
    for (const arrival_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* reply = new arriving_reply;
        outcome out;
        const auto reader = qt_reply_reader::start(reply, out.on_done());
        QByteArray whole;
        for (qint64 size : c.parts) {
            const QByteArray part = patterned(size, ++seed);
            whole += part;
            reply->arrive(part);
        }
        reply->finish();
        // The signals took a piece each; the rest waits for later turns.
        if (whole.size() > 2 * piece) {
            EXPECT_EQ(out.calls, 0);
        }

        ASSERT_TRUE(support::wait_until([&] { return out.calls > 0; }));
        EXPECT_EQ(out.calls, 1);
        EXPECT_LE(reply->largest_read, piece);
        ASSERT_TRUE(out.result && out.result->value);
        EXPECT_EQ(out.result->value->status, 200);
        EXPECT_TRUE(out.result->value->body == whole.toStdString())
            << "body of " << out.result->value->body.size() << " bytes";
        delete reply;
    }
}

// A long body that arrived compressed, all of it at once, is decoded a piece a
// turn as well: a few kilobytes may inflate to many megabytes.
TEST(qt_reply_reader_test, compressed_reply_is_decoded_a_piece_a_turn_and_arrives_whole)
{
    const std::string plain = support::repeated(std::string("one line, over and over\n"), (3 * piece) / 24 + 5);
    auto* reply = new arriving_reply;
    reply->set_header("Content-Encoding", "gzip");
    outcome out;
    const auto reader = qt_reply_reader::start(reply, out.on_done());
    reply->arrive(QByteArray::fromStdString(support::gzipped(plain)));
    reply->finish();
    EXPECT_EQ(out.calls, 0);

    ASSERT_TRUE(support::wait_until([&] { return out.calls > 0; }));
    EXPECT_EQ(out.calls, 1);
    ASSERT_TRUE(out.result && out.result->value);
    EXPECT_TRUE(out.result->value->body == plain) << "body of " << out.result->value->body.size() << " bytes";
    delete reply;
}

// Qt mirrors error statuses as network errors, and such a response is a
// value; an error that comes with a success status broke the transfer of the
// body (Qt's own decompression that gave up among them), whatever its code.
TEST(qt_reply_reader_test, error_with_a_success_status_is_a_failed_transfer)
{
    struct error_case {
        int status;
        QNetworkReply::NetworkError error;
        bool value;
    };
    const std::vector<error_case> cases = {
        {200, QNetworkReply::UnknownContentError, false},  {200, QNetworkReply::InternalServerError, false},
        {201, QNetworkReply::ContentNotFoundError, false}, {299, QNetworkReply::UnknownServerError, false},
        {404, QNetworkReply::ContentNotFoundError, true},  {422, QNetworkReply::UnknownContentError, true},
        {500, QNetworkReply::InternalServerError, true},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.error);
        auto* reply = new arriving_reply;
        reply->set_status(c.status);
        outcome out;
        const auto reader = qt_reply_reader::start(reply, out.on_done());
        reply->arrive("what arrived");
        reply->fail(c.error);
        reply->finish();

        ASSERT_TRUE(support::wait_until([&] { return out.calls > 0; }));
        ASSERT_TRUE(out.result);
        EXPECT_EQ(bool(out.result->value), c.value);
        EXPECT_EQ(out.result->error.empty(), c.value);
        delete reply;
    }
}

// A reply that has finished while its body is still being taken can no
// longer be aborted by the transfer: the abort is reported at once, inside
// the call, and nothing is reported after it. A request destroyed meanwhile
// hears nothing.
TEST(qt_reply_reader_test, abort_or_destruction_while_taking_ends_the_reading)
{
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "aborted");
        auto* reply = new arriving_reply;
        outcome out;
        auto request = std::make_unique<qt_http_request_impl>(reply, qt_reply_reader::start(reply, out.on_done()));
        reply->arrive(patterned(3 * piece, 1));
        reply->finish();
        ASSERT_EQ(out.calls, 0);

        if (destroyed) {
            request.reset();
        } else {
            request->abort();
            EXPECT_EQ(out.calls, 1);
            ASSERT_TRUE(out.result);
            EXPECT_FALSE(out.result->value);
            EXPECT_FALSE(out.result->error.empty());
            EXPECT_EQ(reply->aborts, 0);
        }

        // A reply that finishes later is reported after every piece taking
        // asked for before it: the ended reading has had its turns by then.
        auto* later = new arriving_reply;
        outcome sentinel;
        const auto sentinel_reader = qt_reply_reader::start(later, sentinel.on_done());
        later->arrive(patterned(3 * piece, 2));
        later->finish();
        ASSERT_TRUE(support::wait_until([&] { return sentinel.calls > 0; }));
        EXPECT_EQ(out.calls, destroyed ? 0 : 1);
        request.reset();
        delete later;
    }
}

} // namespace
