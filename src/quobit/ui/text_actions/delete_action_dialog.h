#pragma once

#include "quobit/documents/text_action_list.h"
#include "quobit/ui/widgets/operation_dialog.h"

namespace quobit::ui {

// "Delete action": asks whether to delete one action; OK deletes it.
class delete_action_dialog : public operation_dialog {
public:
    // The list and the action must outlive the dialog.
    delete_action_dialog(quobit::text_action_list& list, quobit::text_action* action, QWidget* parent);
    ~delete_action_dialog() override;

protected:
    void apply() override;

private:
    quobit::text_action_list* action_list_;
    quobit::text_action* action_;
};

} // namespace quobit::ui
