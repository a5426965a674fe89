#include "quobit/ui/app/settings_dialog.h"

#include "quobit/ui/app/font_select_widget.h"
#include "quobit/ui/text_actions/actions_edit_widget.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace quobit::ui {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("quobit::ui::settings_dialog", text);
}

} // namespace

settings_dialog::settings_dialog(QWidget* parent, const ui_app_settings& settings, quobit::text_action_list& list)
    : async_dialog(buttons::ok_cancel_apply, parent), action_list_(&list)
{
    set_title(tr("Settings"));

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QTabWidget;
    layout->addWidget(pages_);
    pages_->addTab(build_actions_page(list), tr("Actions"));
    pages_->addTab(build_editor_page(settings), tr("Editor"));
    pages_->setCurrentIndex(0);
    set_content(content);
}

settings_dialog::~settings_dialog()
{
    // No completion may reach the dialog once it is going.
    pending_save_.reset();
}

QWidget* settings_dialog::build_actions_page(quobit::text_action_list& list)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ui_theme::instance().setup_page_layout(layout);
    actions_editor_ = new actions_edit_widget(list.get_actions(), nullptr);
    layout->addWidget(actions_editor_);
    actions_connection_ = actions_editor_->changed.connect([this] { update_apply_enabled(); });
    return page;
}

QWidget* settings_dialog::build_editor_page(const ui_app_settings& settings)
{
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    ui_theme::instance().setup_page_layout(layout);
    auto* group = new QGroupBox(tr("Editor font"));
    auto* group_layout = new QVBoxLayout(group);
    // "Reset" goes back to the system's font, not to the font the dialog opened with.
    font_chooser_ =
        new font_select_widget(settings.editor_font, QFontDatabase::systemFont(QFontDatabase::GeneralFont), nullptr);
    group_layout->addWidget(font_chooser_);
    layout->addRow(group);
    font_connection_ = font_chooser_->font_changed.connect([this] { update_apply_enabled(); });
    return page;
}

void settings_dialog::update_apply_enabled() {}

QFont settings_dialog::get_font() const
{
    return font_chooser_->font();
}

std::vector<quobit::text_action_info> settings_dialog::get_actions() const
{
    return actions_editor_->get_actions();
}

ui_app_settings settings_dialog::chosen_settings() const
{
    ui_app_settings settings;
    settings.editor_font = get_font();
    return settings;
}

void settings_dialog::apply()
{
    // The window stays disabled until the pending save reports back.
    if (saving_)
        return;
    if (!action_list_->differs_from(get_actions())) {
        save_settings_and_finish();
        return;
    }
    saving_ = true;
    pages_->setEnabled(false);
    pending_save_ =
        action_list_->save_actions(get_actions(), [this](const save_result& result) { on_actions_saved(result); });
}

void settings_dialog::save_settings_and_finish()
{
    // Written even when it did not change: OK always leaves the shown font stored.
    save_settings(chosen_settings());
    update_apply_enabled();
    // May accept, and accepting may destroy the dialog: nothing is touched after.
    complete_apply(true, {});
}

void settings_dialog::on_actions_saved(const save_result& result)
{
    // The save has ended here; dropping it from inside its own completion is safe.
    pending_save_.reset();
    saving_ = false;
    // The window (and every page in it) went with its Qt parent: nothing is left to show or read.
    if (!widget())
        return;
    pages_->setEnabled(true);
    if (result.value) {
        save_settings_and_finish();
        return;
    }
    // The settings are not saved either; Apply keeps its state and the edits stay for another try.
    set_enabled(true);
    ui_theme::instance().show_error(nullptr, tr("Error"), tr("Can't save settings: ") + utf::to_qstring(result.error));
}

} // namespace quobit::ui
