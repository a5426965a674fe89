/*
 * Stores one cached text action as separate settings under a prefix, reads it back, and lets
 * `settings_storage::get` load a whole list of them. Writer and reader must agree on every key
 * name, or a field silently falls back.
 */
#include "quobit/documents/text_action_record.h"

#include "quobit/runtime/settings_list.h"

namespace quobit {

void write_settings_item(settings_storage& storage, const std::string& prefix, const text_action_record& item)
{
    // With the prefix "p", id 7 is stored as the text "7" under "p/id".
    storage.write(prefix + "/id", std::to_string(item.id));
    storage.write(prefix + "/name", item.name);
    storage.write(prefix + "/prompt", item.prompt);
    storage.write(prefix + "/icon_base64", item.icon_base64);
    storage.write(prefix + "/icon_format", item.icon_format);
    storage.write(prefix + "/shortcut", item.shortcut);
    storage.write(prefix + "/display_in_toolbar", std::string(item.display_in_toolbar ? "1" : "0"));
}

bool read_settings_item(const settings_storage& storage, const std::string& prefix, text_action_record& item)
{
    read_settings_number(storage, prefix + "/id", item.id);

    // On a false return the id, and perhaps the name, may already have been replaced, so `item` is
    // then a mix of old and new.
    if (!storage.read(prefix + "/name", item.name))
        return false;
    if (!storage.read(prefix + "/prompt", item.prompt))
        return false;

    // These results are ignored because the fields are optional: a default `item` without them
    // ends up with no icon and no shortcut.
    storage.read(prefix + "/icon_base64", item.icon_base64);
    storage.read(prefix + "/icon_format", item.icon_format);
    storage.read(prefix + "/shortcut", item.shortcut);
    read_settings_number(storage, prefix + "/display_in_toolbar", item.display_in_toolbar);
    return true;
}

template <>
std::vector<text_action_record> settings_storage::get<std::vector<text_action_record>>(
    const std::string& key, const std::vector<text_action_record>& default_value) const
{
    return read_settings_list_or(*this, key, default_value);
}

} // namespace quobit
