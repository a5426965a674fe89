#pragma once

#include "quobit/ui/app/settings_dialog.h"

#include <QFont>

namespace quobit::ui::desktop {

class desktop_application;

// The settings dialog of the desktop program: the editor settings are the
// application's, and Apply is offered only while the shown font or text
// actions differ from what was last saved.
class desktop_settings_dialog : public settings_dialog {
public:
    desktop_settings_dialog(QWidget* parent, desktop_application& application);

protected:
    void save_settings(const ui_app_settings& settings) override;
    void update_apply_enabled() override;

private:
    desktop_application& application_;
    // The editor font last saved.
    QFont applied_font_;
};

} // namespace quobit::ui::desktop
