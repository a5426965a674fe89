#include "quobit/session/loadable_document.h"

#include <utility>

namespace quobit {

loadable_document::loadable_document(const std::wstring& name, async::event_queue& queue) : queue_(queue), name_(name)
{}

loadable_document::~loadable_document()
{
    autosave_started_connection_.disconnect();
    autosave_finished_connection_.disconnect();
    modified_changed_connection_.disconnect();
    name_changed_connection_.disconnect();
    loaded_document_.reset();
}

std::wstring loadable_document::get_name() const
{
    return loaded_document_ ? loaded_document_->get_name() : name_;
}

bool loadable_document::is_modified() const
{
    return loaded_document_ && loaded_document_->is_modified();
}

document::handle_type loadable_document::save(const save_completion& completion)
{
    if (loaded_document_)
        return loaded_document_->save(completion);
    // Only the completion is captured: the action may run after this document is gone.
    return queue_.post_action([completion] {
        if (completion)
            completion(async::async_result<bool>{std::wstring(), true});
    });
}

void loadable_document::set_loaded_document(std::unique_ptr<document>&& loaded_document)
{
    std::unique_ptr<document> previous = std::exchange(loaded_document_, std::move(loaded_document));
    document& current = *loaded_document_;
    // Assigning a scoped connection disconnects the one it held, so the
    // previous document is silent while it is deleted below.
    autosave_started_connection_ = current.autosave_started.connect([this] { autosave_started(); });
    autosave_finished_connection_ =
        current.autosave_finished.connect([this](const std::wstring& error) { autosave_finished(error); });
    modified_changed_connection_ =
        current.modified_changed.connect([this](bool modified) { modified_changed(modified); });
    name_changed_connection_ = current.name_changed.connect([this](const std::wstring& name) { name_changed(name); });
    previous.reset();
    load_error_.clear();

    if (current.is_modified())
        modified_changed(true);
    name_changed(current.get_name());
    loaded(&current);
}

void loadable_document::fail_load(const std::wstring& error)
{
    load_error_ = error;
    load_failed(error);
}

} // namespace quobit
