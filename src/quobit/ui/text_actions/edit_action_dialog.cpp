/*
 * Fills an action form from a saved action on construction and, when applied, sends the form's
 * record as an update of that same action. The result of the held operation completes the dialog.
 */
#include "quobit/ui/text_actions/edit_action_dialog.h"

#include "quobit/ui/text_actions/action_edit_widget.h"
#include "quobit/ui/widgets/content_page.h"

#include <QCoreApplication>

namespace quobit::ui {

edit_action_dialog::edit_action_dialog(quobit::text_action_list& list, quobit::text_action* action, QWidget* parent)
    : operation_dialog(parent), action_list_(&list), action_(action)
{
    set_title(QCoreApplication::translate("quobit::ui::edit_action_dialog", "Edit action"));
    form_ = new action_edit_widget(nullptr);
    form_->set_action(action);
    set_content(content_page(form_));
}

edit_action_dialog::~edit_action_dialog() = default;

void edit_action_dialog::apply()
{
    // The form is read at the moment of sending, so edits made up to then are included.
    hold(action_list_->update_action(
        action_, form_->get_action_info(),
        [this](const async::async_result<quobit::text_action*>& result) { complete(result); }));
}

} // namespace quobit::ui
