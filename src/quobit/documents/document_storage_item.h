#pragma once

#include "quobit/runtime/settings_storage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quobit {

// One stored document as kept in a document storage's index and in the
// document list's cache.
struct document_storage_item {
    std::wstring id;
    std::wstring name;
    // Opaque to everything but the storage that supplied it.
    std::int64_t modification_time = 0;
    // The document's AI chat session; empty when it has none.
    std::string chat_id;

    bool operator==(const document_storage_item&) const = default;
};

// The record's fields in the settings store (settings_list.h): "/id" and
// "/name" are required, "/modification_time" (0 when missing or unreadable)
// and "/chat_id" are not. A failed read leaves `item` as it was.
void write_settings_item(settings_storage& storage, const std::string& prefix, const document_storage_item& item);
bool read_settings_item(const settings_storage& storage, const std::string& prefix, document_storage_item& item);

template <>
std::vector<document_storage_item> settings_storage::get<std::vector<document_storage_item>>(
    const std::string& key, const std::vector<document_storage_item>& default_value) const;

} // namespace quobit
