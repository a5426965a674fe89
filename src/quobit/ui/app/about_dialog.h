#pragma once

#include "quobit/ui/widgets/dialog.h"

namespace quobit::ui {

// The about box: the application's name and version, and OK.
class about_dialog : public dialog {
public:
    explicit about_dialog(QWidget* parent);
};

} // namespace quobit::ui
