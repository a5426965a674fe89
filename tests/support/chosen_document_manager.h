#pragma once

#include "quobit/session/document_manager.h"

namespace support {

// A document manager whose selected document the test chooses; selecting
// announces the change as the real managers do.
class chosen_document_manager : public quobit::document_manager {
public:
    using document_manager::document_manager;

    quobit::document* get_selected_document() const override { return selected_; }
    bool is_selected_document_modified() const override { return false; }

    void select(quobit::document* doc)
    {
        before_document_selected();
        selected_ = doc;
        after_document_selected();
    }

private:
    quobit::document* selected_ = nullptr;
};

} // namespace support
