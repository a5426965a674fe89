#pragma once

#include "quobit/documents/text_action_list.h"
#include "quobit/ui/widgets/operation_dialog.h"

namespace quobit::ui {

class action_edit_widget;

// "New action": an empty action form; OK adds the action as entered.
class new_action_dialog : public operation_dialog {
public:
    // The list must outlive the dialog.
    new_action_dialog(quobit::text_action_list& list, QWidget* parent);
    ~new_action_dialog() override;

    action_edit_widget* get_form() const { return form_; }

protected:
    void apply() override;

private:
    quobit::text_action_list* action_list_;
    action_edit_widget* form_;
};

} // namespace quobit::ui
