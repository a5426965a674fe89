#pragma once

#include "quobit/documents/text_action_list.h"
#include "quobit/ui/widgets/operation_dialog.h"

namespace quobit::ui {

class actions_edit_widget;

// "Edit Actions": the whole list in the list editor. OK saves the edited list
// as one batch, and only when it differs from the saved one; without a
// difference nothing is sent and the dialog closes at once.
class actions_edit_dialog : public operation_dialog {
public:
    // The list must outlive the dialog.
    actions_edit_dialog(quobit::text_action_list& list, QWidget* parent);
    ~actions_edit_dialog() override;

    actions_edit_widget* get_editor() const { return editor_; }

protected:
    void apply() override;

private:
    quobit::text_action_list* action_list_;
    actions_edit_widget* editor_;
};

} // namespace quobit::ui
