/*
 * Reads the service's base URL from an environment variable and checks its form. The variable is
 * read anew on each call, so a change made while the program runs is seen. get_base_url gives the
 * address to use, while invalid_base_url_setting gives the text of a setting that fails the check.
 */
#include "quobit/ai/openai/base_url.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace quobit::ai::openai {

namespace {

const char* const variable = "OPENAI_BASE_URL";

// The variable as UTF-8 (read as Unicode on every platform).
std::string setting()
{
    const QByteArray value = qEnvironmentVariable(variable).toUtf8();
    return std::string(value.constData(), static_cast<std::size_t>(value.size()));
}

std::string trimmed_setting()
{
    const QByteArray value = qEnvironmentVariable(variable).trimmed().toUtf8();
    return std::string(value.constData(), static_cast<std::size_t>(value.size()));
}

} // namespace

const std::string default_base_url = "https://api.openai.com";

bool is_valid_base_url(const std::string& url)
{
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    // A URL without a scheme, such as "localhost/v1", is relative and fails here.
    if (!parsed.isValid() || parsed.isRelative())
        return false;
    const QString scheme = parsed.scheme();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !parsed.host().isEmpty()
        && parsed.userInfo().isEmpty() && !parsed.hasQuery() && !parsed.hasFragment();
}

std::optional<std::string> invalid_base_url_setting()
{
    const std::string url = trimmed_setting();
    if (url.empty() || is_valid_base_url(url))
        return std::nullopt;
    // Checked in trimmed form but returned untrimmed, just as it was set.
    return setting();
}

std::string get_base_url()
{
    std::string url = trimmed_setting();
    if (url.empty())
        return default_base_url;
    // An invalid setting is returned trimmed, not replaced by the default, so a typing error does
    // not silently send requests elsewhere.
    if (!is_valid_base_url(url))
        return url;
    while (url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace quobit::ai::openai
