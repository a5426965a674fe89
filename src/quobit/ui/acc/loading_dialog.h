#pragma once

#include "quobit/acc/loading_dialog.h"
#include "quobit/ui/widgets/dialog.h"

namespace quobit::ui::acc {

// The signing-in splash: frameless, the program's picture and name and
// "Signing in…". The user cannot close it; its Exit link ends the program.
class loading_dialog : public dialog, public quobit::acc::loading_dialog {
public:
    explicit loading_dialog(QWidget* parent);

    // Destroys the window on a later turn of the event loop.
    void close() override;
};

} // namespace quobit::ui::acc
