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

#include "quobit/documents/document_storage_item.h"
#include "quobit/documents/text_action_record.h"
#include "quobit/runtime/settings_storage.h"

#include <string>
#include <vector>

namespace quobit {

// Writes the fields of one record under `prefix`.
void write_settings_item(settings_storage& storage, const std::string& prefix, const document_storage_item& item);
void write_settings_item(settings_storage& storage, const std::string& prefix, const text_action_record& item);

// Reads one record from under `prefix`; false when a required field is missing.
// A document record ("/id" and "/name" required) is changed only on success. A
// text action record ("/name" and "/prompt" required) has its fields replaced
// one by one as they are found, so start from a default record.
bool read_settings_item(const settings_storage& storage, const std::string& prefix, document_storage_item& item);
bool read_settings_item(const settings_storage& storage, const std::string& prefix, text_action_record& item);

// Writes the count and every element of `items` under `key`.
void write_settings_list(settings_storage& storage, const std::string& key,
                         const std::vector<document_storage_item>& items);
void write_settings_list(settings_storage& storage, const std::string& key,
                         const std::vector<text_action_record>& items);

// Appends the list stored under `key` to `out`. True only when the count and
// every element were read; on failure `out` is left as it was on entry.
bool read_settings_list(const settings_storage& storage, const std::string& key,
                        std::vector<document_storage_item>& out);
bool read_settings_list(const settings_storage& storage, const std::string& key, std::vector<text_action_record>& out);

} // namespace quobit
