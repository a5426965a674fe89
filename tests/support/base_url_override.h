#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <string>

namespace support {

// Points the OpenAI back-ends made while it lives at `url` (through
// OPENAI_BASE_URL), then restores the variable as it was.
//
//     support::test_http_server server;
//     support::base_url_override here(server.url());
class base_url_override {
public:
    explicit base_url_override(const std::string& url)
        : had_(qEnvironmentVariableIsSet("OPENAI_BASE_URL")), old_(qgetenv("OPENAI_BASE_URL"))
    {
        qputenv("OPENAI_BASE_URL", QByteArray::fromStdString(url));
    }
    ~base_url_override()
    {
        if (had_)
            qputenv("OPENAI_BASE_URL", old_);
        else
            qunsetenv("OPENAI_BASE_URL");
    }

    base_url_override(const base_url_override&) = delete;
    base_url_override& operator=(const base_url_override&) = delete;

private:
    bool had_;
    QByteArray old_;
};

} // namespace support
