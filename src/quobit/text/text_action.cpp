/*
 * Ties a pending request's life to its popup's.
 */
#include "quobit/text/text_action.h"

#include <utility>

namespace quobit::text {

text_action::text_action(const tmvc::range& range) : text_popup(range) {}

text_action::~text_action()
{
    operation.cancel_and_release();
}

void text_action::set_operation(operation_handle&& handle)
{
    // Without this, the cancel below would hit the very request handed in.
    if (&handle == &operation)
        return;
    operation.cancel_and_release();
    operation = std::move(handle);
}

} // namespace quobit::text
