#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/ui/async_dialog.h"

namespace quobit::ui {

// What the dialogs that change the saved text actions share: OK runs one
// operation of the text action list, held as the dialog's only pending
// operation, and its result ends the wait. A failure shows an "Error" box
// without a parent window and keeps the dialog open with its input; a success
// closes the dialog when OK started it.
//
// Destroying the dialog cancels the pending operation, so no result reaches a
// destroyed dialog and no box follows it.
class action_async_dialog : public async_dialog {
public:
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;

    explicit action_async_dialog(QWidget* parent);
    ~action_async_dialog() override;

protected:
    // Holds `handle` as the pending operation; an earlier one is cancelled.
    void hold(handle_type&& handle);

    // Ends the wait with `result`; only its having a value counts. Accepting
    // may destroy the dialog: touch nothing after.
    template <class T>
    void complete(const async::async_result<T>& result)
    {
        complete(result.value.has_value(), result.error);
    }

    void complete(bool succeeded, const std::wstring& error);

private:
    async::scoped_operation_handle<async::abstract_async_operation> operation_;
};

} // namespace quobit::ui
