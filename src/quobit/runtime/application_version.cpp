/*
 * Supplies the product name and version as wide strings; the combined text is built from the other
 * two.
 */
#include "quobit/runtime/application_version.h"

namespace quobit {

std::wstring get_application_name()
{
    return L"Pelkora";
}

std::wstring get_application_version()
{
    return L"0.1.3";
}

std::wstring get_application_version_text()
{
    return get_application_name() + L" version " + get_application_version();
}

} // namespace quobit
