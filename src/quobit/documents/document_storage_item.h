#pragma once

#include <cstdint>
#include <string>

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

} // namespace quobit
