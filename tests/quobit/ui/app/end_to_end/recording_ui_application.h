#pragma once

#include "quobit/runtime/application_config.h"
#include "quobit/ui/app/ui_application.h"
#include "support/in_memory_credential_store.h"
#include "support/scripted_document_manager_ui.h"
#include "support/test_application.h"

#include <memory>
#include <string>
#include <vector>

namespace support {

// The UI application as the desktop program derives it, without a screen's
// questions: the account windows are the real ones, recorded as they are
// made; the credential store is in memory; the document manager asks its
// questions of a scripted document manager UI that agrees to everything.
class recording_ui_application : public quobit::ui::ui_application {
public:
    // `program` becomes argv[0], and with it the application name that names
    // the settings file.
    explicit recording_ui_application(const char* program);
    ~recording_ui_application() override;

    const quobit::application_config& get_config() override { return config; }
    std::unique_ptr<quobit::document_manager> create_document_manager() override;
    quobit::ui::ui_app_settings& get_ui_app_settings() override { return ui_settings; }
    quobit::acc::credential_store& get_credential_store() override { return store; }

    void start() override;
    void complete_start() override;
    std::unique_ptr<quobit::acc::loading_dialog> create_loading_dialog() override;
    std::unique_ptr<quobit::acc::login_dialog> create_login_dialog() override;
    std::unique_ptr<quobit::acc::email_verification_dialog> create_email_verification_dialog() override;
    std::unique_ptr<quobit::acc::logout_dialog> create_logout_dialog() override;

    // "start", "complete_start" and the windows made ("loading", "login",
    // "verification", "logout"), in order.
    std::vector<std::string> journal;
    quobit::application_config config;
    quobit::ui::ui_app_settings ui_settings;
    in_memory_credential_store store{*this};
    std::vector<std::wstring> document_log;
    scripted_document_manager_ui document_ui{document_log};
};

} // namespace support
