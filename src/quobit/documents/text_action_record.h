#pragma once

#include "quobit/runtime/settings_storage.h"

#include <string>
#include <vector>

namespace quobit {

// The flat cached form of one text action. A default record is what a reader
// starts from: id 0, empty texts, shown in the toolbar.
struct text_action_record {
    // The action's identifier on the service.
    int id = 0;
    std::wstring name;
    std::wstring prompt;
    // Base64 image data of the icon and its format name; both empty when the
    // action has no icon.
    std::string icon_base64;
    std::string icon_format;
    std::wstring shortcut;
    bool display_in_toolbar = true;

    bool operator==(const text_action_record&) const = default;
};

// The record's fields in the settings store (settings_list.h): "/name" and
// "/prompt" are required; every other field keeps its value when missing or
// unreadable. A read replaces the fields one by one as they are found, so
// start from a default record.
void write_settings_item(settings_storage& storage, const std::string& prefix, const text_action_record& item);
bool read_settings_item(const settings_storage& storage, const std::string& prefix, text_action_record& item);

template <>
std::vector<text_action_record> settings_storage::get<std::vector<text_action_record>>(
    const std::string& key, const std::vector<text_action_record>& default_value) const;

} // namespace quobit
