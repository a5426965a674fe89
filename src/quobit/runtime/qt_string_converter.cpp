/*
 * Passes each conversion to the lossy functions of utf; error messages are read as UTF-8 just like
 * other text.
 */
#include "quobit/runtime/qt_string_converter.h"

#include "utf/utf8.h"

namespace quobit {

std::wstring qt_string_converter::utf8_to_wide(const std::string& utf8)
{
    return utf::from_utf8_lossy(utf8);
}

std::wstring qt_string_converter::message_to_wide(const std::string& text)
{
    return utf::from_utf8_lossy(text);
}

std::string qt_string_converter::wide_to_utf8(const std::wstring& text)
{
    return utf::to_utf8_lossy(text);
}

} // namespace quobit
