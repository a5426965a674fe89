#pragma once

#include "quobit/acc/account_manager.h"
#include "quobit/async/event_queue.h"

#include "scripted_account_cloud.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_settings_storage.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace quobit::ui {
class dialog;
}

namespace account_ui_test {

// What the account flow stands on: the Qt event queue, the scripted cloud, the
// settings and the credential store. A base of the application below, so that
// it outlives the account flow's own destructor.
struct account_ui_services {
    account_ui_services();

    quobit::async::event_queue queue;
    scripted_account_cloud cloud{queue};
    quobit::test::in_memory_settings_storage settings;
    support::in_memory_credential_store credentials{queue};
};

// The account part of the UI application: the account flow with the real
// account windows, made as the application makes them (no parent, shown,
// handed over as their interface) and boxes through the theme without a
// parent. Windows still open at the end are destroyed with it.
class account_ui_app : private account_ui_services, public quobit::acc::account_manager {
public:
    struct window_record {
        std::string kind;
        QPointer<QWidget> widget;
        quobit::ui::dialog* dialog;
    };

    account_ui_app();
    ~account_ui_app() override;

    using account_ui_services::cloud;
    using account_ui_services::credentials;
    using account_ui_services::settings;

    // Every window made so far, in order; `widget` is null once it is gone.
    std::vector<window_record> windows;
    // The kinds of the windows that still exist, in order of creation.
    std::vector<std::string> live_kinds() const;
    // The newest window of the kind that still exists, or null.
    QWidget* live_window(const std::string& kind) const;
    // "complete_login" and "close_session", in order.
    std::vector<std::string> events;

    void complete_login(std::function<void()> done) override;
    quobit::net::cloud_client& get_cloud_client() override { return cloud; }
    quobit::settings_storage& get_settings_storage() override { return settings; }
    std::unique_ptr<quobit::acc::loading_dialog> create_loading_dialog() override;
    std::unique_ptr<quobit::acc::login_dialog> create_login_dialog() override;
    std::unique_ptr<quobit::acc::email_verification_dialog> create_email_verification_dialog() override;
    std::unique_ptr<quobit::acc::logout_dialog> create_logout_dialog() override;
    void show_error(const std::wstring& title, const std::wstring& message) override;
    void show_info(const std::wstring& title, const std::wstring& message) override;
    void close_session() override;
    quobit::acc::credential_store& get_credential_store() override { return credentials; }

private:
    template <class Window>
    std::unique_ptr<Window> shown(const char* kind);
};

} // namespace account_ui_test
