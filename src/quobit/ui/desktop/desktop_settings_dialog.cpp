#include "quobit/ui/desktop/desktop_settings_dialog.h"

#include "quobit/ui/desktop/desktop_application.h"

namespace quobit::ui::desktop {

desktop_settings_dialog::desktop_settings_dialog(QWidget* parent, desktop_application& application)
    : settings_dialog(parent, application.get_ui_app_settings(), *application.get_text_action_list()),
      application_(application), applied_font_(application.get_ui_app_settings().editor_font)
{
    update_apply_enabled();
}

void desktop_settings_dialog::save_settings(const ui_app_settings& settings)
{
    application_.set_ui_app_settings(settings);
    applied_font_ = settings.editor_font;
}

void desktop_settings_dialog::update_apply_enabled()
{
    set_apply_enabled(get_font() != applied_font_ || get_action_list().differs_from(get_actions()));
}

} // namespace quobit::ui::desktop
