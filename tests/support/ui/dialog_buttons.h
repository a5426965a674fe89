#pragma once

#include "quobit/ui/widgets/dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace support {

// The standard button `which` of the dialog's button box; null when the dialog
// has no such button (or its window is gone).
inline QPushButton* dialog_button(const quobit::ui::dialog& dialog, QDialogButtonBox::StandardButton which)
{
    QWidget* window = dialog.widget();
    auto* box = window ? window->findChild<QDialogButtonBox*>() : nullptr;
    return box ? box->button(which) : nullptr;
}

} // namespace support
