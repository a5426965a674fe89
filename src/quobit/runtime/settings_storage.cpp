/*
 * Implements the defaulted get for narrow and wide strings through one template, where the type of
 * the local value selects the matching virtual read. A stored empty string is returned as it is,
 * not replaced by the default.
 */
#include "quobit/runtime/settings_storage.h"

namespace quobit {

namespace {

template <typename String>
String get_string(const settings_storage& storage, const std::string& key, const String& default_value)
{
    String value;
    if (storage.read(key, value))
        return value;
    return default_value;
}

} // namespace

template <>
std::string settings_storage::get<std::string>(const std::string& key, const std::string& default_value) const
{
    return get_string(*this, key, default_value);
}

template <>
std::wstring settings_storage::get<std::wstring>(const std::string& key, const std::wstring& default_value) const
{
    return get_string(*this, key, default_value);
}

} // namespace quobit
