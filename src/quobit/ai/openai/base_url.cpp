#include "quobit/ai/openai/base_url.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace quobit::ai::openai {

const std::string default_base_url = "https://api.openai.com";

std::string get_base_url()
{
    const QByteArray value = qEnvironmentVariable("OPENAI_BASE_URL").trimmed().toUtf8();
    std::string url(value.constData(), static_cast<std::size_t>(value.size()));
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url.empty() ? default_base_url : url;
}

} // namespace quobit::ai::openai
