/*
 * Sends OK and Apply down one asynchronous path: start() notes which of them it was and calls
 * apply(), and complete_apply() ends the wait.
 */
#include "quobit/ui/widgets/async_dialog.h"

#include "quobit/ui/widgets/ui_theme.h"

#include <QCoreApplication>

namespace quobit::ui {

async_dialog::async_dialog(buttons buttons, QWidget* parent) : dialog(buttons, parent, true) {}

bool async_dialog::on_accept()
{
    start(true);
    // False keeps the window open; complete_apply() accepts it later, after success.
    return false;
}

void async_dialog::on_apply()
{
    start(false);
}

void async_dialog::start(bool close_on_success)
{
    close_on_success_ = close_on_success;
    // Disabled before apply(), so a completion from within apply() still leaves the window
    // enabled.
    set_enabled(false);
    apply();
}

void async_dialog::complete_apply(bool succeeded, const QString& error_text)
{
    set_enabled(true);
    if (!succeeded) {
        ui_theme::instance().show_error(widget(), QCoreApplication::translate("quobit::ui::async_dialog", "Error"),
                                        error_text);
        return;
    }
    if (close_on_success_)
        accept();
}

} // namespace quobit::ui
