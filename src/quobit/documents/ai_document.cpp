/*
 * Defines the abstract facet's destructor out of line, in one place.
 */
#include "quobit/documents/ai_document.h"

namespace quobit {

ai_document::~ai_document() = default;

} // namespace quobit
