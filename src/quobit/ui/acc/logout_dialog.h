#pragma once

#include "quobit/acc/logout_dialog.h"
#include "quobit/ui/widgets/dialog.h"

namespace quobit::ui::acc {

// "Signing out...", shown while the service ends the session; the user
// cannot close it.
class logout_dialog : public dialog, public quobit::acc::logout_dialog {
public:
    explicit logout_dialog(QWidget* parent);

    // Destroys the window on a later turn of the event loop.
    void close() override;
};

} // namespace quobit::ui::acc
