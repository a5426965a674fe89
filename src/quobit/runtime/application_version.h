#pragma once

#include <string>

namespace quobit {

// The product name, "Pelkora".
std::wstring get_application_name();

// The version, major.minor.patch.
std::wstring get_application_version();

// The name, " version " and the version, as the about dialog shows it.
std::wstring get_application_version_text();

} // namespace quobit
