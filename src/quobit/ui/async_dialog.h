#pragma once

#include "quobit/ui/dialog.h"

class QString;

namespace quobit::ui {

// A dialog whose OK and Apply start an asynchronous operation (`apply`). The
// window is disabled while the operation runs; the subclass reports the end
// with `complete_apply`: the window is enabled again, a failure is shown in an
// error box titled "Error" and keeps the dialog open, and a success closes it
// (finished(1)) only when OK started the operation.
class async_dialog : public dialog {
public:
    async_dialog(buttons buttons, QWidget* parent);

protected:
    bool on_accept() override;
    void on_apply() override;

    // Starts the dialog's operation; its completion calls `complete_apply`.
    virtual void apply() = 0;

    // The completion protocol of every asynchronous dialog. Accepting may
    // destroy the dialog (its owner's `finished` handler): touch nothing after.
    void complete_apply(bool succeeded, const QString& error_text);

    bool is_closing_on_success() const noexcept { return close_on_success_; }

private:
    void start(bool close_on_success);

    bool close_on_success_ = false;
};

} // namespace quobit::ui
