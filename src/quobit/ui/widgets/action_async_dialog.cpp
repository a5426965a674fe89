/*
 * Holds the handle of one running operation for a dialog with OK and Cancel. The outcome arrives
 * in complete(), which makes the window usable again and then shows the error or accepts.
 */
#include "quobit/ui/widgets/action_async_dialog.h"

#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>

namespace quobit::ui {

action_async_dialog::action_async_dialog(QWidget* parent) : async_dialog(buttons::ok_cancel, parent) {}

action_async_dialog::~action_async_dialog()
{
    operation_.reset();
}

void action_async_dialog::hold(handle_type&& handle)
{
    operation_ = std::move(handle);
}

void action_async_dialog::complete(bool succeeded, const std::wstring& error)
{
    // The operation has finished; let it go without cancelling what it still does.
    operation_.release();
    set_enabled(true);
    if (!succeeded) {
        ui_theme::instance().show_error(
            nullptr, QCoreApplication::translate("quobit::ui::action_async_dialog", "Error"), utf::to_qstring(error));
        // A failure leaves the window open and enabled, so OK can be tried again.
        return;
    }
    if (is_closing_on_success())
        accept();
}

} // namespace quobit::ui
