#pragma once

#include "quobit/session/application.h"
#include "quobit/ui/ui_app_settings.h"

#include <boost/signals2/connection.hpp>

#include <QApplication>
#include <QSettings>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace quobit {
class document;
}

namespace quobit::net {
class cloud_client;
}

namespace quobit::ui {

class cloud_document_actions;
class dialog;
class cloud_document_list_model;
class document_edit_actions;
class font_model;
class qt_document_manager_ui;
class qt_settings_storage;
class selected_ai_chat;
class text_actions_actions;

// The program's one QApplication joined with the core application object: it
// supplies the toolkit's side of everything the core leaves open (event queue
// and HTTP back-ends, settings over QSettings, the cloud client, the account
// windows, message boxes, the data folder and the built-in text actions) and
// owns the UI objects of the signed-in user.
//
// The core part is constructed before the Qt application object and destroyed
// after it; the destructor therefore tears the user session down and stops
// every live request while the Qt application still exists.
//
// Construction shows nothing: a timer continues the start inside the event
// loop once the settings store is readable. A store that stays unreadable for
// about a second is reported in a "Settings Error" box, and the event loop
// ends with exit code 1 when the box closes, without anything written. A
// change that cannot be written back later on (a read-only settings folder, a
// full disk) is reported once per run, as "Can't save settings: " and why.
//
// Still abstract: the desktop application supplies the configuration, the UI
// settings and the document manager, and adds its own steps to `start`,
// `complete_start` and `close_session`.
class ui_application : public quobit::application, public QApplication {
public:
    // How often and how long the start waits for a readable settings store.
    static constexpr int settings_check_interval_ms = 10;
    static constexpr int settings_check_limit = 100;
    // How often the loggers write through what they hold buffered.
    static constexpr int log_flush_interval_ms = 1000;

    ui_application(int& argc, char** argv);
    ~ui_application() override;

    ui_application(const ui_application&) = delete;
    ui_application& operator=(const ui_application&) = delete;

    // The running instance; null while none exists.
    static ui_application* instance();

    net::cloud_client& get_cloud_client() override;
    settings_storage& get_settings_storage() override;
    std::unique_ptr<quobit::acc::loading_dialog> create_loading_dialog() override;
    std::unique_ptr<quobit::acc::login_dialog> create_login_dialog() override;
    std::unique_ptr<quobit::acc::email_verification_dialog> create_email_verification_dialog() override;
    std::unique_ptr<quobit::acc::logout_dialog> create_logout_dialog() override;
    void show_error(const std::wstring& title, const std::wstring& message) override;
    void show_info(const std::wstring& title, const std::wstring& message) override;
    // The UI objects of the session, then the core's, then the document
    // manager UI.
    void close_session() override;
    // The platform's credential store, made at the first use.
    quobit::acc::credential_store& get_credential_store() override;
    // The core's steps first, then the UI objects of the session.
    void complete_start() override;
    std::vector<text_action_info> get_default_text_actions() override;
    // Makes the cloud client (the fake one when configured), then the core's
    // start.
    void start() override;
    // The writable application data folder; empty when the platform has none.
    std::filesystem::path get_data_path() const override;

    qt_settings_storage& get_qt_settings_storage() { return *settings_storage_; }
    QSettings& get_qsettings();
    // The user's UI settings; the desktop application keeps them.
    virtual ui_app_settings& get_ui_app_settings() = 0;
    // Gives the editor font of the UI settings to the font model; only while
    // a session's UI exists.
    void apply_ui_app_settings();

    // Runs a copy of `action` once on a later turn of the event loop, never
    // inside this call. Actions run in the order posted; one still queued when
    // the program ends is dropped unrun.
    void post(const std::function<void()>& action);

    // The parent of later message boxes; null while no main window exists.
    void set_main_window(QWidget* window) { main_window_ = window; }
    QWidget* get_main_window() const { return main_window_; }

    // Valid between `complete_start` and `close_session`, null otherwise.
    text_actions_actions* get_text_actions_actions() const { return text_actions_actions_.get(); }
    font_model* get_font_model() const { return font_model_.get(); }
    document_edit_actions* get_document_edit_actions() const { return document_edit_actions_.get(); }
    cloud_document_actions* get_cloud_document_actions() const { return cloud_document_actions_.get(); }
    cloud_document_list_model* get_cloud_document_list_model() const { return cloud_document_list_model_.get(); }
    selected_ai_chat* get_selected_ai_chat() const { return selected_ai_chat_.get(); }
    // The questions of the document manager; made before it in
    // `complete_start` and deleted after it, so `create_document_manager`
    // hands it on. Null outside a session.
    qt_document_manager_ui* get_document_manager_ui() const { return document_manager_ui_.get(); }

    // A new page without parent that shows `document`, owned by the caller;
    // null for a document kind that has no page, or outside a session.
    QWidget* create_document_widget(quobit::document& document);

    bool event(QEvent* event) override;

private:
    // Keeps `window` until it is destroyed; those left at the end go with the
    // application.
    void track_account_window(dialog* window);
    void check_settings();
    void report_settings_error();
    // A change of the settings could not be written back: one box per run.
    void report_settings_write_error(QSettings::Status status);
    // Everything of the session's UI before the core's part of the sign-out.
    void close_session_ui();

    std::unique_ptr<qt_settings_storage> settings_storage_;
    std::unique_ptr<net::cloud_client> cloud_client_;
    std::unique_ptr<qt_document_manager_ui> document_manager_ui_;
    std::unique_ptr<cloud_document_list_model> cloud_document_list_model_;
    std::unique_ptr<selected_ai_chat> selected_ai_chat_;
    std::unique_ptr<font_model> font_model_;
    std::unique_ptr<cloud_document_actions> cloud_document_actions_;
    std::unique_ptr<document_edit_actions> document_edit_actions_;
    std::unique_ptr<text_actions_actions> text_actions_actions_;
    std::unique_ptr<quobit::acc::credential_store> credential_store_;
    boost::signals2::scoped_connection document_list_error_connection_;
    // The account windows made and not yet destroyed.
    std::set<dialog*> account_windows_;
    QWidget* main_window_ = nullptr;
    int settings_checks_ = 0;
    // The settings store's trouble was shown to the user, at start or later.
    bool settings_error_reported_ = false;
};

} // namespace quobit::ui
