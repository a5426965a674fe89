/*
 * Defines the virtual destructor of the document base class out of line.
 */
#include "quobit/documents/document.h"

namespace quobit {

document::~document() = default;

} // namespace quobit
