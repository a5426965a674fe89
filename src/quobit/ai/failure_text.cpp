#include "quobit/ai/failure_text.h"

#include "quobit/ai/utf8_conversion.h"

namespace quobit::ai {

std::wstring exception_text(const std::exception& e)
{
    const std::string bytes = e.what();
    try {
        return from_utf8(bytes);
    } catch (const std::exception&) {
        std::wstring text;
        for (char c : bytes)
            text.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'\uFFFD');
        return text;
    }
}

std::wstring current_exception_text()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return exception_text(e);
    } catch (...) {
        return L"unknown error";
    }
}

} // namespace quobit::ai
