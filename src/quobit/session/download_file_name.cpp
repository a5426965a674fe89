#include "quobit/session/download_file_name.h"

namespace quobit {

namespace {

// The C0 and C1 control characters and DEL.
bool is_control(wchar_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

} // namespace

std::wstring download_file_name(const std::wstring& name)
{
    std::wstring out;
    out.reserve(name.size());
    for (const wchar_t c : name) {
        if (c != L'/' && c != L'\\' && !is_control(c))
            out.push_back(c);
    }
    if (out.empty() || out == L"." || out == L"..")
        return L"document";
    return out;
}

} // namespace quobit
