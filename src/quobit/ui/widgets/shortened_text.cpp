#include "quobit/ui/widgets/shortened_text.h"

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

namespace {

QString shortened_wide(std::wstring_view text, qsizetype max_length)
{
    // One unit more than is kept tells a cut text from one of exactly the
    // limit's length.
    const auto kept = static_cast<std::size_t>(max_length) + 1;
    return shortened_text(utf::to_qstring(text.substr(0, kept)), max_length);
}

} // namespace

QString shortened_name(std::wstring_view name)
{
    return shortened_wide(name, max_displayed_name_length);
}

QString shortened_message(std::wstring_view message)
{
    return shortened_wide(message, max_displayed_message_length);
}

} // namespace quobit::ui
