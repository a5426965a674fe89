#pragma once

#include "quobit/acc/account_manager.h"
#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/event_queue.h"
#include "quobit/async/event_queue_impl.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/text_action_info.h"
#include "quobit/documents/text_action_list.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/http_client_impl.h"
#include "quobit/runtime/application_config.h"
#include "quobit/session/document_manager.h"
#include "quobit/session/openai_settings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quobit {

// The one object that holds everything of the running program and of the
// signed-in user: it is the event queue, the HTTP client and the account flow,
// and it owns the user session's text action list, document list (with both
// storages) and document manager.
//
// Everything that needs the toolkit is a pure virtual operation of the UI
// application. What the core decides is the order of a session: at start the
// cloud client is pointed at the server and the remembered login restored;
// once the user is signed in the text actions are synchronised (and seeded
// with the built-in ones when the service holds none), then the start
// completes; signing out drops every object of the session, so that the next
// sign-in starts from nothing.
//
// Destruction runs in reverse: the pending save, the session's objects, the
// account flow, the HTTP client with its live requests, and last the event
// queue, which drops queued actions without running them.
class application : public async::event_queue, public net::http_client, public acc::account_manager {
public:
    // Owns both back-ends from here on. Makes no virtual call.
    application(std::unique_ptr<async::event_queue_impl>&& queue_impl,
                std::unique_ptr<net::http_client_impl>&& http_impl);
    ~application() override;

    // Builds a new text action list and synchronises it, seeds the service with
    // the built-in actions when it holds none, then `complete_start` and
    // `done`, once each, whatever became of the synchronisation and the save.
    void complete_login(std::function<void()> done) override;
    // Drops the pending save, the document manager, the document list and the
    // text action list, in this order; each pointer is empty before its object
    // is destroyed.
    void close_session() override;

    virtual const application_config& get_config() = 0;
    // Builds the local and the cloud storage and the document list over them.
    virtual void complete_start();
    virtual std::vector<text_action_info> get_default_text_actions() = 0;
    // Points the cloud client at the configured server and restores the
    // remembered login; the rest happens in completions.
    virtual void start();
    // The folder of the local data; this version gives an empty path.
    virtual std::filesystem::path get_data_path() const;
    virtual std::unique_ptr<document_manager> create_document_manager() = 0;

    // Null outside a user session.
    document_manager* get_document_manager() const { return document_manager_.get(); }
    // Null before the first completed start and after sign-out.
    cloud_document_list* get_cloud_document_list() const { return document_list_.get(); }
    // Null before the first completed sign-in and after sign-out.
    text_action_list* get_text_action_list() const { return text_action_list_.get(); }

    // Installs a new document manager; the previous one goes afterwards.
    void init_document_manager();

    // Engaged in OpenAI mode only: this HTTP client, the key and the model.
    std::optional<openai_settings> get_openai_settings();

private:
    void on_actions_synced(text_action_list* list, const std::function<void()>& done);
    void finish_login(const std::function<void()>& done);

    std::unique_ptr<document_manager> document_manager_;
    std::unique_ptr<cloud_document_list> document_list_;
    std::unique_ptr<text_action_list> text_action_list_;
    // The running save of the built-in text actions.
    async::scoped_operation_handle<async::abstract_async_operation> pending_save_;
};

} // namespace quobit
