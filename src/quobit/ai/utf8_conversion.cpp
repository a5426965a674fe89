/*
 * Turns the empty result of a failed conversion into a std::range_error, so that callers get
 * either the whole text or an exception.
 */
#include "quobit/ai/utf8_conversion.h"

#include "utf/utf8.h"

#include <stdexcept>

namespace quobit::ai {

std::string to_utf8(const std::wstring& text)
{
    if (auto utf8 = utf::to_utf8(text))
        return std::move(*utf8);
    throw std::range_error("wstring_convert::to_bytes");
}

std::wstring from_utf8(const std::string& bytes)
{
    if (auto wide = utf::from_utf8(bytes))
        return std::move(*wide);
    throw std::range_error("wstring_convert::from_bytes");
}

} // namespace quobit::ai
