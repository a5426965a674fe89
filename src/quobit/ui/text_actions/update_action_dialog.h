#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/text_action_list.h"
#include "quobit/ui/widgets/dialog.h"

namespace quobit::ui {

// "Update action": saves a record that the opener chose for one action and
// shows the wait; the update starts with the dialog. Success closes it; a
// failure shows an "Error" box over it and leaves it open until Cancel.
// Destroying the dialog cancels the update's completion.
class update_action_dialog : public dialog {
public:
    // The list and the action must outlive the dialog.
    update_action_dialog(quobit::text_action_list& list, quobit::text_action* action, quobit::text_action_info info,
                         QWidget* parent);
    ~update_action_dialog() override;

private:
    void on_updated(const async::async_result<quobit::text_action*>& result);

    quobit::text_action_list* action_list_;
    async::scoped_operation_handle<async::abstract_async_operation> operation_;
};

} // namespace quobit::ui
