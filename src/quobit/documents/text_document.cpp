#include "quobit/documents/text_document.h"

namespace quobit {

text_document::~text_document() = default;

} // namespace quobit
