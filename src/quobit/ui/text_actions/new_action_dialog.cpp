/*
 * Shows an empty action form and, when applied, hands its record to the list as a new action; the
 * result of the held operation completes the dialog.
 */
#include "quobit/ui/text_actions/new_action_dialog.h"

#include "quobit/ui/text_actions/action_edit_widget.h"
#include "quobit/ui/widgets/content_page.h"

#include <QCoreApplication>

namespace quobit::ui {

new_action_dialog::new_action_dialog(quobit::text_action_list& list, QWidget* parent)
    : operation_dialog(parent), action_list_(&list)
{
    set_title(QCoreApplication::translate("quobit::ui::new_action_dialog", "New action"));
    form_ = new action_edit_widget(nullptr);
    set_content(content_page(form_));
}

new_action_dialog::~new_action_dialog() = default;

void new_action_dialog::apply()
{
    // The form is read only now, so the record includes the latest edits.
    hold(action_list_->add_action(
        form_->get_action_info(),
        [this](const async::async_result<quobit::text_action*>& result) { complete(result); }));
}

} // namespace quobit::ui
