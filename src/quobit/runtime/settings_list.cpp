#include "quobit/runtime/settings_list.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace quobit {

namespace {

// Converts `text` into `value` with lexical_cast's rules (an optional sign and
// digits only, overflow fails). `value` changes only on success: a failed
// conversion may leave garbage in its target, so convert into a local first.
template <typename T>
bool convert(const std::string& text, T& value)
{
    T converted{};
    if (!boost::conversion::try_lexical_convert(text, converted))
        return false;
    value = converted;
    return true;
}

// Plain decimal digits whatever the global locale is.
template <typename T>
std::string to_decimal(T value)
{
    return std::to_string(value);
}

std::string entry_prefix(const std::string& key, std::uint64_t index)
{
    return key + "/" + to_decimal(index);
}

template <typename Record>
void write_list(settings_storage& storage, const std::string& key, const std::vector<Record>& items)
{
    storage.write(key + "/size", to_decimal(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        write_settings_item(storage, entry_prefix(key, i), items[i]);
}

template <typename Record>
bool read_list(const settings_storage& storage, const std::string& key, std::vector<Record>& out)
{
    std::string size_text;
    if (!storage.read(key + "/size", size_text))
        return false;
    // Unsigned as lexical_cast reads it: "-0" is 0, and a negative count
    // wraps to a huge one that stops at the first missing entry.
    std::uint64_t count = 0;
    if (!convert(size_text, count))
        return false;

    const std::size_t original_size = out.size();
    for (std::uint64_t i = 0; i < count; ++i) {
        Record record;
        if (!read_settings_item(storage, entry_prefix(key, i), record)) {
            // Never hand out part of a list.
            out.resize(original_size);
            return false;
        }
        out.push_back(std::move(record));
    }
    return true;
}

} // namespace

void write_settings_item(settings_storage& storage, const std::string& prefix, const document_storage_item& item)
{
    storage.write(prefix + "/id", item.id);
    storage.write(prefix + "/name", item.name);
    storage.write(prefix + "/modification_time", to_decimal(item.modification_time));
    storage.write(prefix + "/chat_id", item.chat_id);
}

void write_settings_item(settings_storage& storage, const std::string& prefix, const text_action_record& item)
{
    storage.write(prefix + "/id", to_decimal(item.id));
    storage.write(prefix + "/name", item.name);
    storage.write(prefix + "/prompt", item.prompt);
    storage.write(prefix + "/icon_base64", item.icon_base64);
    storage.write(prefix + "/icon_format", item.icon_format);
    storage.write(prefix + "/shortcut", item.shortcut);
    storage.write(prefix + "/display_in_toolbar", std::string(item.display_in_toolbar ? "1" : "0"));
}

bool read_settings_item(const settings_storage& storage, const std::string& prefix, document_storage_item& item)
{
    std::wstring name;
    if (!storage.read(prefix + "/name", name))
        return false;

    std::int64_t modification_time = 0;
    std::string time_text;
    if (storage.read(prefix + "/modification_time", time_text) && !convert(time_text, modification_time))
        modification_time = 0;

    std::string chat_id;
    storage.read(prefix + "/chat_id", chat_id);

    std::wstring id;
    if (!storage.read(prefix + "/id", id))
        return false;

    item.id = std::move(id);
    item.name = std::move(name);
    item.modification_time = modification_time;
    item.chat_id = std::move(chat_id);
    return true;
}

bool read_settings_item(const settings_storage& storage, const std::string& prefix, text_action_record& item)
{
    std::string id_text;
    if (storage.read(prefix + "/id", id_text))
        convert(id_text, item.id);

    if (!storage.read(prefix + "/name", item.name))
        return false;
    if (!storage.read(prefix + "/prompt", item.prompt))
        return false;

    storage.read(prefix + "/icon_base64", item.icon_base64);
    storage.read(prefix + "/icon_format", item.icon_format);
    storage.read(prefix + "/shortcut", item.shortcut);

    // lexical_cast's flag rule: "1" or "0", optionally signed ("-" only before
    // "0") and preceded by zeros; anything else keeps the flag.
    std::string flag_text;
    if (storage.read(prefix + "/display_in_toolbar", flag_text))
        convert(flag_text, item.display_in_toolbar);
    return true;
}

void write_settings_list(settings_storage& storage, const std::string& key,
                         const std::vector<document_storage_item>& items)
{
    write_list(storage, key, items);
}

void write_settings_list(settings_storage& storage, const std::string& key,
                         const std::vector<text_action_record>& items)
{
    write_list(storage, key, items);
}

bool read_settings_list(const settings_storage& storage, const std::string& key,
                        std::vector<document_storage_item>& out)
{
    return read_list(storage, key, out);
}

bool read_settings_list(const settings_storage& storage, const std::string& key, std::vector<text_action_record>& out)
{
    return read_list(storage, key, out);
}

} // namespace quobit
