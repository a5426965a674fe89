#pragma once

#include <QBuffer>

#include <string>

namespace quobit::net {

// A request body that a transfer reads where it lies: the bytes are taken
// over, never copied into a QByteArray, so that sending a body of many
// megabytes costs the UI thread nothing but the reads the transfer makes
// of it, a piece at a time. Open for reading from the start; a random-access
// device, so the transfer knows its length and may read it again (a
// redirect, an authentication round).
class body_device : public QBuffer {
public:
    explicit body_device(std::string&& body);

    body_device(const body_device&) = delete;
    body_device& operator=(const body_device&) = delete;

private:
    std::string body_;
};

} // namespace quobit::net
