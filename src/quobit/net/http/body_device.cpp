#include "quobit/net/http/body_device.h"

#include <QByteArray>

#include <utility>

namespace quobit::net {

body_device::body_device(std::string&& body) : body_(std::move(body))
{
    // The buffer refers to the bytes held here, which live as long as it does.
    setData(QByteArray::fromRawData(body_.data(), static_cast<qsizetype>(body_.size())));
    open(QIODevice::ReadOnly);
}

} // namespace quobit::net
