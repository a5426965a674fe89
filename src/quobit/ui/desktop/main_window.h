#pragma once

#include "quobit/ui/desktop/docks_main_window.h"
#include "quobit/ui/widgets/open_dialogs.h"

#include <boost/signals2/connection.hpp>

#include <memory>

class QAction;
class QMenu;
class QToolBar;

namespace quobit {
class multi_document_manager;
}

namespace quobit::ui {
class cloud_documents_dock_widget;
class document_list_widget;
class progress_dialog;
class selected_chat_dock_widget;
} // namespace quobit::ui

namespace quobit::ui::desktop {

class desktop_application;

// The program's window while a user is signed in: the open documents in the
// centre, the cloud documents dock on the left, the chat dock on the right,
// the Edit and Text Actions toolbars, the main menu and the status bar.
//
// The title follows the selected document; the recent files and the window
// layout live in the settings store. The layout is written on every move and
// resize of the window, every move of a dock and every time the user shows or
// hides a dock or toolbar, and only once the constructor has restored the
// saved one, so neither the default size nor the restore itself overwrites it.
//
// Closing takes two steps: the first request saves every modified document
// (asking about local ones) and is refused; when everything was saved or
// discarded, the window closes itself on the next turn of the event loop.
//
// A sign-out deletes this window, so the commands that sign out ("Logout..."
// and the account dialog's "Sign Out") run it on a later turn, never inside
// the window's own notification.
class main_window : public docks_main_window {
public:
    explicit main_window(desktop_application& application);
    ~main_window() override;

    main_window(const main_window&) = delete;
    main_window& operator=(const main_window&) = delete;

    // Save As is offered only for a file document, loaded or loading.
    void update_save_as_enabled();
    void create_main_menu();

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void update_title();
    // The title follows renames of the selected document too.
    void follow_selected_name();
    void create_edit_toolbar();
    void create_text_actions_toolbar();
    void update_recent_files_menu();
    void save_recent_files();
    void restore_recent_files();
    // Writes the layout now and, once the toolkit has settled, again.
    void save_window_state();
    void write_window_state();
    void show_saving_dialog(const std::wstring& text);
    void hide_saving_dialog();
    void update_text_actions_menu();
    void update_text_actions_toolbar();
    void center_on_screen();
    // Keeps the save chosen through `action` at the tab whose text loads, or
    // saves now.
    void keep_or_save(QAction& action, bool save_as);
    void save_selected(bool save_as);
    // Saves before the window closes; `going_on` continues the save that the
    // last close request ran, keeping the user's answers.
    void save_before_closing(multi_document_manager& manager, bool going_on);
    void open_settings();
    void open_account_settings();
    void open_about();
    void request_logout();

    desktop_application& application_;
    document_list_widget* document_list_ = nullptr;
    selected_chat_dock_widget* chat_dock_ = nullptr;
    cloud_documents_dock_widget* documents_dock_ = nullptr;
    std::unique_ptr<progress_dialog> saving_dialog_;
    bool state_saving_enabled_ = false;
    // The second write of the layout is posted.
    bool state_save_pending_ = false;
    bool closing_ = false;
    bool close_confirmed_ = false;
    QAction* save_as_action_ = nullptr;
    QMenu* recent_files_menu_ = nullptr;
    QMenu* edit_menu_ = nullptr;
    QMenu* text_actions_menu_ = nullptr;
    QToolBar* edit_toolbar_ = nullptr;
    QToolBar* text_actions_toolbar_ = nullptr;
    // The settings, account and about dialogs; those still open go with the
    // window.
    open_dialogs dialogs_;
    boost::signals2::scoped_connection selected_connection_;
    boost::signals2::scoped_connection modified_connection_;
    boost::signals2::scoped_connection loaded_connection_;
    boost::signals2::scoped_connection load_failed_connection_;
    boost::signals2::scoped_connection progress_started_connection_;
    boost::signals2::scoped_connection progress_finished_connection_;
    boost::signals2::scoped_connection recent_files_connection_;
    boost::signals2::scoped_connection text_actions_connection_;
    boost::signals2::scoped_connection name_connection_;
};

} // namespace quobit::ui::desktop
