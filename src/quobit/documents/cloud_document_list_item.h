#pragma once

#include <cstdint>
#include <string>

namespace quobit {

// One document of the user's document list, owned by the list. Its address
// stays the same from its creation until it leaves the list; holders compare
// items by pointer.
struct cloud_document_list_item {
    std::wstring id;
    std::wstring name;
    // As the storage reports it.
    std::int64_t modification_time = 0;
    // The document's AI chat session; empty when it has none.
    std::string chat_id;
};

} // namespace quobit
