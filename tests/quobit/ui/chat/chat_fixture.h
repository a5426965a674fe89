#pragma once

// Documents with real text agents for the chat UI: the multi-document manager
// opens loadable cloud AI documents of the fake cloud on the manual queue, so
// every load and every answer of the agent waits until the test runs the queue.

#include "quobit/documents/ai_document.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/cloud_document_storage.h"
#include "quobit/documents/filesystem_document_storage.h"
#include "quobit/net/fake_cloud_client.h"
#include "quobit/session/loadable_cloud_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/text/text_agent.h"
#include "quobit/ui/chat/selected_ai_chat.h"

#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_manager_ui.h"
#include "support/ui/recording_ui_theme.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace chat_test {

// Keeps the chat panel's QSettings (default scope, under the program's names)
// in a temporary folder for the test's lifetime.
class isolated_qsettings {
public:
    isolated_qsettings()
        : organization_(QCoreApplication::organizationName()), application_(QCoreApplication::applicationName())
    {
        QCoreApplication::setOrganizationName("Tavrin Systems");
        QCoreApplication::setApplicationName("pelkora-desktop");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    ~isolated_qsettings()
    {
        QCoreApplication::setOrganizationName(organization_);
        QCoreApplication::setApplicationName(application_);
        // Back to the platform's user folder, where the default store lives.
        const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user);
    }
    isolated_qsettings(const isolated_qsettings&) = delete;
    isolated_qsettings& operator=(const isolated_qsettings&) = delete;

private:
    QTemporaryDir dir_;
    QString organization_;
    QString application_;
};

// The fake cloud, whose document loads fail while `fail_loads` is set, and
// whose chats can be neither read nor made while `fail_chats` is (the service
// is unavailable for a moment). Narrower faults: `fail_chat_logs` fails every
// read of a chat log with HTTP 500 (a log that can never be read), and
// `refuse_new_chats`, `refuse_chat_ids` and `fail_messages` refuse making a
// chat, recording a chat id with a document and answering a message.
class chat_cloud : public quobit::net::fake_cloud_client {
public:
    explicit chat_cloud(quobit::async::event_queue& queue) : fake_cloud_client(queue), queue_(queue) {}

    operation_handle load_document(int id, const callback_type<std::vector<std::byte>>& callback) override
    {
        if (fail_loads)
            return queue_.post_action([callback] { callback({L"load refused", std::nullopt}); });
        return fake_cloud_client::load_document(id, callback);
    }

    operation_handle create_chat(const callback_type<std::wstring>& callback) override
    {
        if (fail_chats)
            return queue_.post_action([callback] { callback(unavailable<std::wstring>()); });
        if (refuse_new_chats)
            return queue_.post_action([callback] { callback({L"Too many chats", std::nullopt, 429, "TOO_MANY"}); });
        return fake_cloud_client::create_chat(callback);
    }

    operation_handle get_chat_log(const std::wstring& chat_id,
                                  const callback_type<std::vector<chat_message>>& callback) override
    {
        if (fail_chats)
            return queue_.post_action([callback] { callback(unavailable<std::vector<chat_message>>()); });
        if (fail_chat_logs)
            return queue_.post_action([callback, error = chat_log_error] {
                callback({error, std::nullopt, 500, "INTERNAL_ERROR"});
            });
        return fake_cloud_client::get_chat_log(chat_id, callback);
    }

    operation_handle update_document(int id, std::optional<std::wstring> name, std::optional<std::wstring> chat_id,
                                     const callback_type<document>& callback) override
    {
        if (refuse_chat_ids && chat_id)
            return queue_.post_action([callback] { callback({L"Document is locked", std::nullopt, 409, "LOCKED"}); });
        return fake_cloud_client::update_document(id, std::move(name), std::move(chat_id), callback);
    }

    operation_handle send_tools_message(const std::wstring& chat_id, const std::vector<tool_result>& earlier_results,
                                        const std::wstring& text, access_mode mode,
                                        const callback_type<tools_message_response>& callback) override
    {
        if (fail_messages)
            return queue_.post_action([callback] { callback(unavailable<tools_message_response>()); });
        return fake_cloud_client::send_tools_message(chat_id, earlier_results, text, mode, callback);
    }

    bool fail_loads = false;
    bool fail_chats = false;
    bool fail_chat_logs = false;
    std::wstring chat_log_error = L"Internal server error";
    bool refuse_new_chats = false;
    bool refuse_chat_ids = false;
    bool fail_messages = false;

private:
    template <class T>
    static quobit::async::async_result<T> unavailable()
    {
        return {L"Service unavailable", std::nullopt, 503, "SERVICE_UNAVAILABLE"};
    }

    quobit::async::event_queue& queue_;
};

class chat_fixture : public ::testing::Test {
protected:
    chat_fixture()
    {
        theme = &support::recording_ui_theme::install();
        list = std::make_unique<quobit::cloud_document_list>(
            queue, settings, std::make_unique<quobit::cloud_document_storage>(cloud, queue),
            std::make_unique<quobit::filesystem_document_storage>(dir.path().toStdString(), settings, queue,
                                                                  "document_list_settings/local_documents"));
        queue.impl().run_pending();
        manager = std::make_unique<quobit::multi_document_manager>(
            *list, queue, ui, [this](quobit::cloud_document_list_item* item) {
                auto document =
                    std::make_unique<quobit::loadable_cloud_ai_text_document>(cloud, queue, *list, item, std::nullopt);
                if (keep_owed_calls)
                    document->keep_owed_calls_in(settings);
                return document;
            });
        chat = std::make_unique<quobit::ui::selected_ai_chat>(*manager);
    }

    ~chat_fixture() override
    {
        chat.reset();
        manager.reset();
        list.reset();
    }

    // Opens the list's index-th document and selects it; it is still loading.
    quobit::document* open(std::size_t index)
    {
        manager->open_cloud_document(list->get_items().at(index).get());
        return manager->get_selected_document();
    }

    // Opens the index-th document and lets it load.
    quobit::document* open_loaded(std::size_t index)
    {
        quobit::document* doc = open(index);
        queue.impl().run_pending();
        return doc;
    }

    static quobit::text::text_agent* agent_of(quobit::document* doc)
    {
        auto* loadable = dynamic_cast<quobit::loadable_document*>(doc);
        auto* loaded = loadable ? dynamic_cast<quobit::ai_document*>(loadable->get_loaded_document()) : nullptr;
        return loaded ? loaded->get_agent() : nullptr;
    }

    support::recording_ui_theme* theme = nullptr;
    QTemporaryDir dir;
    support::manual_event_queue queue;
    quobit::test::in_memory_settings_storage settings;
    chat_cloud cloud{queue};
    std::vector<std::wstring> ui_log;
    support::scripted_document_manager_ui ui{ui_log};
    std::unique_ptr<quobit::cloud_document_list> list;
    std::unique_ptr<quobit::multi_document_manager> manager;
    std::unique_ptr<quobit::ui::selected_ai_chat> chat;
    // Documents opened from now on keep what their chats owe in `settings`,
    // and take their chats only while no other program has them, as the
    // program's documents do.
    bool keep_owed_calls = false;
};

} // namespace chat_test
