/*
 * Runs one action update behind a waiting label. The constructor puts up the label, then starts
 * the operation and keeps its handle; the result comes back through `on_updated`, which either
 * accepts the dialog or reports the error text.
 */
#include "quobit/ui/text_actions/update_action_dialog.h"

#include "quobit/ui/widgets/content_page.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QLabel>

namespace quobit::ui {

update_action_dialog::update_action_dialog(quobit::text_action_list& list, quobit::text_action* action,
                                           quobit::text_action_info info, QWidget* parent)
    : dialog(buttons::cancel, parent, true), action_list_(&list)
{
    set_title(QCoreApplication::translate("quobit::ui::update_action_dialog", "Update action"));
    auto* label =
        new QLabel(QCoreApplication::translate("quobit::ui::update_action_dialog", "Updating action \"%1\"...")
                       .arg(utf::to_qstring(info.name)));
    // Plain text keeps an action name that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    set_content(content_page(label));
    operation_ = action_list_->update_action(
        action, std::move(info),
        [this](const async::async_result<quobit::text_action*>& result) { on_updated(result); });
}

update_action_dialog::~update_action_dialog()
{
    // The completion captures `this`, so it is cancelled before any member goes.
    operation_.reset();
}

void update_action_dialog::on_updated(const async::async_result<quobit::text_action*>& result)
{
    // The operation has finished: the handle gives it up before `accept` or the error box runs.
    operation_.release();
    if (result.value) {
        accept();
        return;
    }
    ui_theme::instance().show_error(widget(), QCoreApplication::translate("quobit::ui::update_action_dialog", "Error"),
                                    utf::to_qstring(result.error));
}

} // namespace quobit::ui
