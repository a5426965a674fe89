#include "utf/qt_conversion.h"

#include "utf/utf16.h"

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
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        append_utf16(result, unit <= max_code_point ? unit : replacement_character);
    }
    return result;
}

} // namespace utf
