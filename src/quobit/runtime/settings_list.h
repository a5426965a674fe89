#pragma once

// Lists of records in the settings store.
//
// A list under the key K keeps its element count under K + "/size" and element
// i (zero-based, plain decimal digits) under the prefix K + "/" + i, each field
// under the prefix followed by its own suffix ("/id", "/name", ...). Numbers and
// flags are narrow decimal text. Writing a shorter list leaves the entries past
// its count in the store; readers never look beyond the count.
//
// None of these functions throws on malformed stored text: an unreadable
// optional field keeps its default, an unreadable count or a missing required
// field fails the read.
//
// A record takes part through two functions declared beside it, in its own
// namespace, where these templates find them by the record's type:
//
//     void write_settings_item(settings_storage&, const std::string& prefix, const Record&);
//     // False when a required field is missing.
//     bool read_settings_item(const settings_storage&, const std::string& prefix, Record&);
//
// The record's header also declares settings_storage::get for a list of it,
// defined with read_settings_list_or, so the store never needs to know the
// records that live above it.

#include "quobit/runtime/settings_storage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quobit {

// Reads the number or flag stored under `key` with lexical_cast's rules (an
// optional sign and digits only, overflow fails; a flag is "1" or "0",
// optionally signed, "-" only before "0", and preceded by zeros). True when a
// value is stored and converts; `value` changes only then.
bool read_settings_number(const settings_storage& storage, const std::string& key, int& value);
bool read_settings_number(const settings_storage& storage, const std::string& key, std::int64_t& value);
bool read_settings_number(const settings_storage& storage, const std::string& key, std::uint64_t& value);
bool read_settings_number(const settings_storage& storage, const std::string& key, bool& value);

// The prefix of element `index` of the list under `key`.
std::string settings_entry_prefix(const std::string& key, std::uint64_t index);

// Writes the count and every element of `items` under `key`.
template <typename Record>
void write_settings_list(settings_storage& storage, const std::string& key, const std::vector<Record>& items)
{
    storage.write(key + "/size", std::to_string(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        write_settings_item(storage, settings_entry_prefix(key, i), items[i]);
}

// Appends the list stored under `key` to `out`. True only when the count and
// every element were read; on failure `out` is left as it was on entry.
template <typename Record>
bool read_settings_list(const settings_storage& storage, const std::string& key, std::vector<Record>& out)
{
    // Unsigned as lexical_cast reads it: "-0" is 0, and a negative count
    // wraps to a huge one that stops at the first missing entry.
    std::uint64_t count = 0;
    if (!read_settings_number(storage, key + "/size", count))
        return false;

    const std::size_t original_size = out.size();
    for (std::uint64_t i = 0; i < count; ++i) {
        Record record;
        if (!read_settings_item(storage, settings_entry_prefix(key, i), record)) {
            // Never hand out part of a list.
            out.resize(original_size);
            return false;
        }
        out.push_back(std::move(record));
    }
    return true;
}

// The whole list stored under `key`, or a copy of `default_value`.
template <typename Record>
std::vector<Record> read_settings_list_or(const settings_storage& storage, const std::string& key,
                                          const std::vector<Record>& default_value)
{
    std::vector<Record> list;
    if (read_settings_list(storage, key, list))
        return list;
    return default_value;
}

} // namespace quobit
