#include "quobit/runtime/settings_storage.h"

#include "quobit/runtime/settings_list.h"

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

template <typename Record>
std::vector<Record> get_list(const settings_storage& storage, const std::string& key,
                             const std::vector<Record>& default_value)
{
    std::vector<Record> list;
    if (read_settings_list(storage, key, list))
        return list;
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

template <>
std::vector<document_storage_item> settings_storage::get<std::vector<document_storage_item>>(
    const std::string& key, const std::vector<document_storage_item>& default_value) const
{
    return get_list(*this, key, default_value);
}

template <>
std::vector<text_action_record> settings_storage::get<std::vector<text_action_record>>(
    const std::string& key, const std::vector<text_action_record>& default_value) const
{
    return get_list(*this, key, default_value);
}

} // namespace quobit
