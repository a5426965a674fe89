/*
 * Puts the list editor into a dialog and turns its rows into a single save. Applying first
 * compares the edited records with the list, then either completes on the spot or holds the
 * running save until its result completes the dialog.
 */
#include "quobit/ui/text_actions/actions_edit_dialog.h"

#include "quobit/ui/text_actions/actions_edit_widget.h"
#include "quobit/ui/widgets/content_page.h"

#include <QCoreApplication>

namespace quobit::ui {

actions_edit_dialog::actions_edit_dialog(quobit::text_action_list& list, QWidget* parent)
    : operation_dialog(parent), action_list_(&list)
{
    set_title(QCoreApplication::translate("quobit::ui::actions_edit_dialog", "Edit Actions"));
    editor_ = new actions_edit_widget(list.get_actions(), nullptr);
    set_content(content_page(editor_));
}

actions_edit_dialog::~actions_edit_dialog() = default;

void actions_edit_dialog::apply()
{
    std::vector<quobit::text_action_info> infos = editor_->get_actions();
    if (!action_list_->differs_from(infos)) {
        complete(true, {});
        return;
    }
    // The records are moved into the call, so infos must not be read afterwards.
    hold(action_list_->save_actions(
        std::move(infos),
        [this](const async::async_result<std::vector<quobit::text_action*>>& result) { complete(result); }));
}

} // namespace quobit::ui
