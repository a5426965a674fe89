#pragma once

#include "quobit/documents/text_action_list.h"
#include "quobit/ui/widgets/operation_dialog.h"

namespace quobit::ui {

class action_edit_widget;

// "Edit action": the form filled from one saved action; OK sends the form's
// record for that action, changed or not.
class edit_action_dialog : public operation_dialog {
public:
    // The list and the action must outlive the dialog.
    edit_action_dialog(quobit::text_action_list& list, quobit::text_action* action, QWidget* parent);
    ~edit_action_dialog() override;

    action_edit_widget* get_form() const { return form_; }

protected:
    void apply() override;

private:
    quobit::text_action_list* action_list_;
    quobit::text_action* action_;
    action_edit_widget* form_;
};

} // namespace quobit::ui
