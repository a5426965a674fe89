#include "quobit/runtime/qt_string_converter.h"

#include "tmvc/qt/qstring_conversion.h"

#include <QByteArray>
#include <QString>

namespace quobit {

std::wstring qt_string_converter::utf8_to_wide(const std::string& utf8)
{
    return tmvc::qt::to_wstring(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::wstring qt_string_converter::message_to_wide(const std::string& text)
{
    return tmvc::qt::to_wstring(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string qt_string_converter::wide_to_utf8(const std::wstring& text)
{
    const QByteArray utf8 = tmvc::qt::to_qstring(text).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

} // namespace quobit
