#include "quobit/ui/shortened_text.h"

#include "utf/qt_conversion.h"

#include <cstddef>

namespace quobit::ui {

QString shortened_text(const QString& text, qsizetype max_length)
{
    if (text.size() <= max_length)
        return text;
    qsizetype length = max_length;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QChar(0x2026);
}

QString shortened_name(std::wstring_view name)
{
    // One unit more than is kept tells a cut name from one of exactly the
    // limit's length.
    const auto kept = static_cast<std::size_t>(max_displayed_name_length) + 1;
    return shortened_text(utf::to_qstring(name.substr(0, kept)), max_displayed_name_length);
}

} // namespace quobit::ui
