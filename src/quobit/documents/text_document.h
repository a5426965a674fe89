#pragma once

#include "quobit/documents/document.h"

namespace quobit {

// Facet of a document whose content is text.
class text_document : public virtual document {
public:
    ~text_document() override;
};

} // namespace quobit
