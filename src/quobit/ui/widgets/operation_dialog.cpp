/*
 * Holds the handle of a running operation from hold until complete ends the wait, or until the
 * dialog is destroyed. Success can close the dialog; failure shows the error and leaves it open.
 */
#include "quobit/ui/widgets/operation_dialog.h"

#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>

namespace quobit::ui {

operation_dialog::operation_dialog(QWidget* parent) : async_dialog(buttons::ok_cancel, parent) {}

operation_dialog::~operation_dialog()
{
    // Dropped here, while the members and the base class still exist.
    operation_.reset();
}

void operation_dialog::hold(handle_type&& handle)
{
    operation_ = std::move(handle);
}

void operation_dialog::complete(bool succeeded, const std::wstring& error)
{
    // The operation has finished; let it go without cancelling what it still does.
    operation_.release();
    // Enabled again on both outcomes, before the error is shown.
    set_enabled(true);
    if (!succeeded) {
        ui_theme::instance().show_error(nullptr, QCoreApplication::translate("quobit::ui::operation_dialog", "Error"),
                                        utf::to_qstring(error));
        return;
    }
    if (is_closing_on_success())
        accept();
}

} // namespace quobit::ui
