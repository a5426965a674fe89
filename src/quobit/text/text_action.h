#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/text/text_popup.h"

namespace quobit::text {

// A running text action over the range of text it will replace. It holds the
// pending request; destroying the popup (Cancel, an edit that reaches into its
// range, the document's end) cancels the request, so no completion follows.
class text_action : public text_popup {
public:
    using operation_handle = async::async_operation_handle<async::abstract_async_operation>;

    explicit text_action(const tmvc::range& range);
    ~text_action() override;

    // Takes over `handle` (left empty). A request held before is cancelled and
    // released first; handing the popup its own handle does nothing.
    void set_operation(operation_handle&& handle);

    operation_handle operation;
};

} // namespace quobit::text
