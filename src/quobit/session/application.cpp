#include "quobit/session/application.h"

#include "quobit/documents/cloud_document_storage.h"
#include "quobit/documents/filesystem_document_storage.h"

#include <utility>

namespace quobit {

namespace {

const char* const local_documents_key = "document_list_settings/local_documents";

// Empties `member` before its object is destroyed, so that code run during the
// destruction finds the member already empty.
template <class T>
void drop(std::unique_ptr<T>& member)
{
    std::unique_ptr<T> doomed(std::move(member));
    doomed.reset();
}

// Puts `replacement` in place; the previous object is destroyed afterwards.
template <class T>
void install(std::unique_ptr<T>& member, std::unique_ptr<T> replacement)
{
    std::unique_ptr<T> previous = std::exchange(member, std::move(replacement));
    previous.reset();
}

} // namespace

application::application(std::unique_ptr<async::event_queue_impl>&& queue_impl,
                         std::unique_ptr<net::http_client_impl>&& http_impl)
    : event_queue(std::move(queue_impl)), http_client(std::move(http_impl))
{}

application::~application()
{
    pending_save_.reset();
    drop(text_action_list_);
    drop(document_list_);
    drop(document_manager_);
}

void application::start()
{
    get_cloud_client().set_base_url(get_config().server_url());
    restore_login();
}

std::filesystem::path application::get_data_path() const
{
    return {};
}

void application::complete_login(std::function<void()> done)
{
    install(text_action_list_, std::make_unique<text_action_list>(get_cloud_client(), get_settings_storage()));
    text_action_list* list = text_action_list_.get();
    // The list cancels its synchronisation when destroyed, so the continuation
    // never runs on a dropped session.
    list->sync_from_server([this, list, done] { on_actions_synced(list, done); });
}

void application::on_actions_synced(text_action_list* list, const std::function<void()>& done)
{
    // An empty list that is not the service's (a failed synchronisation with an
    // empty cache) says nothing about the service: seeding it would replace
    // the user's actions there.
    if (!list->get_actions().empty() || !list->is_synced()) {
        finish_login(done);
        return;
    }
    pending_save_ = list->save_actions(get_default_text_actions(),
                                       [this, done](const async::async_result<std::vector<text_action*>>&) {
                                           pending_save_.reset();
                                           finish_login(done);
                                       });
}

void application::finish_login(const std::function<void()>& done)
{
    complete_start();
    done();
}

void application::complete_start()
{
    settings_storage& settings = get_settings_storage();
    auto local = std::make_unique<filesystem_document_storage>(
        get_data_path() / "local", settings, static_cast<async::event_queue&>(*this), local_documents_key);
    auto cloud = std::make_unique<cloud_document_storage>(get_cloud_client(), static_cast<async::event_queue&>(*this));
    install(document_list_,
            std::make_unique<cloud_document_list>(static_cast<async::event_queue&>(*this), get_settings_storage(),
                                                  std::move(cloud), std::move(local)));
}

void application::init_document_manager()
{
    install(document_manager_, create_document_manager());
}

void application::close_session()
{
    pending_save_.reset();
    drop(document_manager_);
    drop(document_list_);
    drop(text_action_list_);
}

std::optional<openai_settings> application::get_openai_settings()
{
    const application_config& config = get_config();
    if (!config.use_openai())
        return std::nullopt;
    return openai_settings(static_cast<net::http_client&>(*this), config.openai_key(), config.openai_model());
}

} // namespace quobit
