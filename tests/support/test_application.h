#pragma once

#include "quobit/net/cloud_client.h"
#include "quobit/runtime/application_config.h"
#include "quobit/session/application.h"
#include "quobit/session/document_manager_ui.h"
#include "quobit/session/multi_document_manager.h"
#include "support/fake_account_windows.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue_impl.h"
#include "support/wait_until.h"

#include <QTemporaryDir>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace support {

// A message box that the application asked for.
struct recorded_box {
    // "error" or "info".
    std::string kind;
    std::wstring title;
    std::wstring message;

    bool operator==(const recorded_box&) const = default;
};

// The document managers' questions, answered without a screen: removals and
// saves are agreed to, file choices cancelled, a failed save of a cloud
// document answered as the test sets; every error is recorded.
class test_document_manager_ui : public quobit::document_manager_ui {
public:
    void show_create_document_error(const std::wstring& error) override;
    void show_open_document_error(const std::wstring& error) override;
    void show_load_document_error(const std::wstring& error) override;
    void confirm_remove_document(const std::wstring& name, const std::function<void(bool)>& answer) override;
    void show_cloud_document_new_dialog(quobit::document_manager& manager) override;
    void show_cloud_document_rename_dialog(quobit::cloud_document_list& list,
                                           const quobit::cloud_document_list_item* item) override;
    void open_document_file(const std::function<void(std::wstring, std::vector<std::byte>)>& callback) override;
    void save_document_file(const std::wstring& name, const std::vector<std::byte>& content) override;
    void confirm_close_document(const std::wstring& name,
                                const std::function<void(quobit::close_action)>& answer) override;
    void select_save_path(const std::wstring& name,
                          const std::function<void(const std::filesystem::path&)>& callback) override;
    void show_save_document_error(const std::wstring& error) override;
    void confirm_save_all_on_exit(int count, const std::function<void(quobit::close_action)>& answer) override;
    void show_remove_document_error(const std::wstring& error) override;
    void confirm_failed_save(const std::wstring& name, const std::wstring& error,
                             const std::function<void(quobit::close_action)>& answer) override;

    std::vector<std::wstring> errors;
    // How the question before exit (and before sign-out) is answered.
    quobit::close_action save_all_answer = quobit::close_action::save;
    // How a failed save of a cloud document while closing is answered; each
    // question is recorded in `errors` as "failed save: NAME: ERROR".
    quobit::close_action failed_save_answer = quobit::close_action::cancel;
};

// The core application as the desktop program drives it, without a screen: a
// manual event queue pumped together with the Qt loop (which carries the HTTP
// replies), in-memory settings and credential store, recording fake account
// windows and message boxes, local documents in a temporary folder, and a
// multi-document manager whose cloud documents are the real loadable ones.
//
// Before a sign-out it saves all documents, as the desktop program does, and
// signs out only when that succeeded.
class test_application : public quobit::application {
public:
    // Over the in-process fake cloud when `server_url` is empty, else over HTTP
    // to that server.
    explicit test_application(const std::string& server_url = {});
    // Drops the user session while the cloud client and the settings exist.
    ~test_application() override;

    // Runs queued actions and the Qt loop until `condition` holds.
    template <class Condition>
    bool pump_until(Condition&& condition)
    {
        return wait_until([&] {
            queue().run_pending();
            return condition();
        });
    }

    manual_event_queue_impl& queue() { return *queue_impl_; }
    quobit::multi_document_manager* get_multi_document_manager() const;

    quobit::net::cloud_client& get_cloud_client() override { return *cloud_; }
    quobit::settings_storage& get_settings_storage() override { return settings; }
    std::unique_ptr<quobit::acc::loading_dialog> create_loading_dialog() override;
    std::unique_ptr<quobit::acc::login_dialog> create_login_dialog() override;
    std::unique_ptr<quobit::acc::email_verification_dialog> create_email_verification_dialog() override;
    std::unique_ptr<quobit::acc::logout_dialog> create_logout_dialog() override;
    void show_error(const std::wstring& title, const std::wstring& message) override;
    void show_info(const std::wstring& title, const std::wstring& message) override;
    void complete_login(std::function<void()> done) override;
    void close_session() override;
    quobit::acc::credential_store& get_credential_store() override { return store; }
    void confirm_logout(std::function<void(bool)> done) override;
    const quobit::application_config& get_config() override { return config; }
    void complete_start() override;
    std::vector<quobit::text_action_info> get_default_text_actions() override;
    std::filesystem::path get_data_path() const override;
    std::unique_ptr<quobit::document_manager> create_document_manager() override;

    // Every window call and box in order ("login on_login_failed", "box Login Error").
    std::vector<std::string> journal;
    quobit::test::in_memory_settings_storage settings;
    in_memory_credential_store store;
    fake_account_windows windows;
    test_document_manager_ui document_ui;
    quobit::application_config config;
    std::vector<recorded_box> boxes;
    // Sign-outs asked for and how they were answered.
    std::vector<bool> logout_answers;
    int complete_start_count = 0;
    // At every sign-in: the text actions and the documents that the new
    // session shows from the caches, before the service has answered.
    std::vector<std::size_t> cached_actions_at_login;
    std::vector<std::size_t> cached_documents_at_start;

private:
    test_application(manual_event_queue_impl* queue_impl, const std::string& server_url);

    manual_event_queue_impl* queue_impl_; // owned by the event queue
    QTemporaryDir data_dir_;
    std::unique_ptr<quobit::net::cloud_client> cloud_;
};

} // namespace support
