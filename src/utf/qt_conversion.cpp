#include "utf/qt_conversion.h"

#include "utf/utf16.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace utf {

std::wstring to_wstring(QStringView text)
{
    std::wstring result;
    result.resize(static_cast<std::size_t>(text.size()));
    const char16_t* units = text.utf16();
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<wchar_t>(units[i]);
    return result;
}

QString to_qstring(std::wstring_view text)
{
    // Units that are UTF-16 units already (all of them with a 16-bit wchar_t,
    // nearly all otherwise) are written straight into the string; from the
    // first that is not, the rest is appended unit by unit. A message of
    // megabytes would otherwise cost an append call for every character.
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* out = result.data();
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        if (unit > 0xFFFF)
            break;
        out[i] = QChar(static_cast<char16_t>(unit));
    }
    if (i == text.size())
        return result;
    result.truncate(static_cast<qsizetype>(i));
    for (; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        append_utf16(result, unit <= max_code_point ? unit : replacement_character);
    }
    return result;
}

std::u16string to_u16string(QStringView text)
{
    return std::u16string(text.utf16(), static_cast<std::size_t>(text.size()));
}

QString to_qstring(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::filesystem::path to_path(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

QString path_to_qstring(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
}

} // namespace utf
