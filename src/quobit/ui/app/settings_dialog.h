#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_result.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_info.h"
#include "quobit/documents/text_action_list.h"
#include "quobit/ui/app/ui_app_settings.h"
#include "quobit/ui/widgets/async_dialog.h"

#include <boost/signals2/connection.hpp>

#include <QFont>

#include <vector>

class QTabWidget;

namespace quobit::ui {

class actions_edit_widget;
class font_select_widget;

// "Settings": the user's text actions (page "Actions") and the editor font
// (page "Editor") in one window with OK, Cancel and Apply.
//
// OK and Apply save what changed in a fixed order: the text actions first, as
// one batch through the cloud service and only when they differ from the saved
// list, then the UI settings. The settings are saved only when the actions were
// unchanged or saved successfully, so a failed batch leaves everything as it
// was: an "Error" box, the dialog open with the user's edits, and OK or Apply
// to try again.
//
// Where the UI settings go and when Apply is enabled is the subclass's
// business (`save_settings`, `update_apply_enabled`). Destroying the dialog
// cancels a pending save: its completion never reaches the dialog.
class settings_dialog : public async_dialog {
public:
    // The list must outlive the dialog. The font chooser starts with the
    // settings' editor font, the actions editor with the list's actions.
    settings_dialog(QWidget* parent, const ui_app_settings& settings, quobit::text_action_list& list);
    ~settings_dialog() override;

protected:
    void apply() override;

    // Stores and applies the chosen UI settings.
    virtual void save_settings(const ui_app_settings& settings) = 0;
    // Runs after every edit and after every successful save.
    virtual void update_apply_enabled();

    // The font shown by the font chooser.
    QFont get_font() const;
    // The actions as edited, in row order.
    std::vector<quobit::text_action_info> get_actions() const;
    quobit::text_action_list& get_action_list() const { return *action_list_; }

private:
    using save_result = async::async_result<std::vector<quobit::text_action*>>;

    QWidget* build_actions_page(quobit::text_action_list& list);
    QWidget* build_editor_page(const ui_app_settings& settings);
    ui_app_settings chosen_settings() const;
    // The UI settings follow the actions; then the dialog is done.
    void save_settings_and_finish();
    void on_actions_saved(const save_result& result);

    QTabWidget* pages_;
    actions_edit_widget* actions_editor_ = nullptr;
    font_select_widget* font_chooser_ = nullptr;
    quobit::text_action_list* action_list_;
    async::scoped_operation_handle<async::abstract_async_operation> pending_save_;
    // A save of the text actions is pending.
    bool saving_ = false;
    boost::signals2::scoped_connection actions_connection_;
    boost::signals2::scoped_connection font_connection_;
};

} // namespace quobit::ui
