#pragma once

#include "quobit/ui/app/ui_app_settings.h"
#include "quobit/ui/app/ui_application.h"
#include "quobit/ui/desktop/desktop_application_config.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quobit {
class cloud_document_list_item;
class document;
class multi_document_manager;
} // namespace quobit

namespace quobit::ui::desktop {

class main_window;

// The application object of the desktop program: names and icons, the
// configuration it was started with, the user's editor settings, the document
// factories (a new document, a local file, a cloud document), the file
// commands and the main window, made after every sign-in and deleted at every
// sign-out and at exit.
//
// A sign-out first saves what is unsaved, asking as closing the window does;
// it goes on only when everything was saved or discarded.
class desktop_application : public ui_application {
public:
    desktop_application(int& argc, char** argv);
    ~desktop_application() override;

    // Where `main` puts the parsed command line, before the event loop runs.
    desktop_application_config& config() { return config_; }

    const application_config& get_config() override { return config_; }
    ui_app_settings& get_ui_app_settings() override { return ui_settings_; }
    // The editor settings, then the core's start.
    void start() override;
    // The session's objects, one untitled document and a new main window.
    void complete_start() override;
    // The main window first, then everything else of the session.
    void close_session() override;
    // Saves or discards the unsaved documents as closing the window does;
    // Cancel or a failed save keeps the user signed in.
    void confirm_logout(std::function<void(bool)> done) override;
    std::unique_ptr<document_manager> create_document_manager() override;

    // Selects the document of `path` when it is open, otherwise opens it.
    void open_file(const std::filesystem::path& path);
    // A new untitled document.
    void new_document();
    // Asks for a file and opens it; a cancelled choice does nothing.
    void open_file_from_dialog();
    // Keeps, stores ("editor/font") and applies new editor settings.
    void set_ui_app_settings(const ui_app_settings& settings);

    // The session's document manager; null outside a session.
    multi_document_manager* get_multi_document_manager() const;
    // Null outside a session.
    main_window* current_main_window() const { return main_window_.get(); }

private:
    std::unique_ptr<document> make_new_document(const std::wstring& name);
    std::unique_ptr<document> make_file_document(const std::filesystem::path& path);
    std::unique_ptr<document> make_cloud_document(cloud_document_list_item* item);
    // Saves before a sign-out; `going_on` continues the last save of all,
    // keeping the user's answers.
    void save_before_logout(std::function<void(bool)> done, bool going_on);

    ui_app_settings ui_settings_;
    desktop_application_config config_;
    std::unique_ptr<main_window> main_window_;
};

} // namespace quobit::ui::desktop
