/*
 * Converts between a text action's fields and the JSON object kept with it. The readers share one
 * lookup that answers with a null pointer for a missing key, and they check the type before taking
 * a value, so unexpected data ends in a default instead of an exception.
 */
#include "quobit/documents/text_action_data.h"

#include "quobit/runtime/string_converter.h"

namespace quobit {

namespace {

// The member `key` of `data`, or null when `data` is no object or lacks it.
const nlohmann::json* member(const nlohmann::json& data, const char* key)
{
    if (!data.is_object())
        return nullptr;
    const auto found = data.find(key);
    return found == data.end() ? nullptr : &*found;
}

} // namespace

nlohmann::json make_action_data(const text_action_info& info)
{
    nlohmann::json data = nlohmann::json::object();
    // The nested braces become a JSON object because each inner pair starts with a string.
    if (info.icon)
        data["icon"] = {{"base64", info.icon->get_base64()}, {"format", info.icon->get_format()}};
    data["display_in_toolbar"] = info.display_in_toolbar;
    data["shortcut"] = wide_to_utf8(info.shortcut);
    return data;
}

std::optional<text_action_icon> read_action_icon(const nlohmann::json& data)
{
    const nlohmann::json* icon = member(data, "icon");
    if (!icon)
        return std::nullopt;
    // `icon` may point to a JSON null or a plain text; the lookup then finds neither member and
    // the result is no icon.
    const nlohmann::json* base64 = member(*icon, "base64");
    const nlohmann::json* format = member(*icon, "format");
    if (!base64 || !format || !base64->is_string() || !format->is_string())
        return std::nullopt;
    return text_action_icon(base64->get<std::string>(), format->get<std::string>());
}

std::wstring read_action_shortcut(const nlohmann::json& data)
{
    const nlohmann::json* shortcut = member(data, "shortcut");
    if (!shortcut || !shortcut->is_string())
        return {};
    return utf8_to_wide(shortcut->get<std::string>());
}

bool read_action_display_in_toolbar(const nlohmann::json& data)
{
    const nlohmann::json* flag = member(data, "display_in_toolbar");
    // A number is not a boolean, so a stored 0 gives true here, as a missing key does.
    return flag && flag->is_boolean() ? flag->get<bool>() : true;
}

} // namespace quobit
