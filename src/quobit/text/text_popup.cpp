/*
 * Stores the range; the virtual destructor lets popups be deleted through this base.
 */
#include "quobit/text/text_popup.h"

namespace quobit::text {

text_popup::text_popup(const tmvc::range& range) : range(range) {}

text_popup::~text_popup() = default;

} // namespace quobit::text
