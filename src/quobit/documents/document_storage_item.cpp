/*
 * Stores a document record as four settings entries under a common prefix and reads it back, and
 * lets the settings store return a whole list of such records. Writer and reader must agree on the
 * entry names and on the text form of the time.
 */
#include "quobit/documents/document_storage_item.h"

#include "quobit/runtime/settings_list.h"

#include <utility>

namespace quobit {

void write_settings_item(settings_storage& storage, const std::string& prefix, const document_storage_item& item)
{
    storage.write(prefix + "/id", item.id);
    storage.write(prefix + "/name", item.name);
    storage.write(prefix + "/modification_time", std::to_string(item.modification_time));
    storage.write(prefix + "/chat_id", item.chat_id);
}

bool read_settings_item(const settings_storage& storage, const std::string& prefix, document_storage_item& item)
{
    // Fields are collected in locals, since either required entry may turn out to be missing, the
    // id only at the last read.
    std::wstring name;
    if (!storage.read(prefix + "/name", name))
        return false;

    std::int64_t modification_time = 0;
    // The outcome is ignored because the time is optional, as is the chat id's below.
    read_settings_number(storage, prefix + "/modification_time", modification_time);

    std::string chat_id;
    storage.read(prefix + "/chat_id", chat_id);

    std::wstring id;
    if (!storage.read(prefix + "/id", id))
        return false;

    // Reached only when both required entries were read; nothing after this point returns false.
    item.id = std::move(id);
    item.name = std::move(name);
    item.modification_time = modification_time;
    item.chat_id = std::move(chat_id);
    return true;
}

template <>
std::vector<document_storage_item> settings_storage::get<std::vector<document_storage_item>>(
    const std::string& key, const std::vector<document_storage_item>& default_value) const
{
    return read_settings_list_or(*this, key, default_value);
}

} // namespace quobit
