/*
 * Asks for confirmation and, once accepted, passes the action to the list for deletion; the result
 * of the held operation completes the dialog.
 */
#include "quobit/ui/text_actions/delete_action_dialog.h"

#include "quobit/ui/widgets/content_page.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QLabel>

namespace quobit::ui {

delete_action_dialog::delete_action_dialog(quobit::text_action_list& list, quobit::text_action* action, QWidget* parent)
    : operation_dialog(parent), action_list_(&list), action_(action)
{
    set_title(QCoreApplication::translate("quobit::ui::delete_action_dialog", "Delete action"));
    // The name replaces %1 after translation, so a translated text must keep that placeholder.
    auto* question = new QLabel(QCoreApplication::translate("quobit::ui::delete_action_dialog",
                                                            "Are you sure you want to delete action \"%1\"?")
                                    .arg(utf::to_qstring(action->get_name())));
    // The name is shown as stored, never read as markup.
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    set_content(content_page(question));
}

delete_action_dialog::~delete_action_dialog() = default;

// Works on the pointer kept since construction, not on the name in the question, so a rename in
// between does not change which action is deleted.
void delete_action_dialog::apply()
{
    // Any value counts as done, also a service answering false.
    hold(action_list_->delete_action(action_, [this](const async::async_result<bool>& result) { complete(result); }));
}

} // namespace quobit::ui
