#include "quobit/session/loadable_document.h"

#include <utility>

namespace quobit {

loadable_document::loadable_document(const std::wstring& name, async::event_queue& queue) : queue_(queue), name_(name)
{}

loadable_document::~loadable_document() = default;

document::handle_type loadable_document::save(const save_completion& completion)
{
    if (loaded_)
        return loaded_->save(completion);
    return queue_.post_action([completion] {
        if (completion)
            completion({{}, true});
    });
}

void loadable_document::set_loaded_document(std::unique_ptr<document>&& doc)
{
    std::unique_ptr<document> old = std::exchange(loaded_, std::move(doc));
    connections_[0] = loaded_->autosave_started.connect([this] { autosave_started(); });
    connections_[1] = loaded_->autosave_finished.connect([this](const std::wstring& e) { autosave_finished(e); });
    connections_[2] = loaded_->modified_changed.connect([this](bool m) { modified_changed(m); });
    connections_[3] = loaded_->name_changed.connect([this](const std::wstring& n) { name_changed(n); });
    old.reset();
    if (loaded_->is_modified())
        modified_changed(true);
    name_changed(loaded_->get_name());
    loaded(loaded_.get());
}

void loadable_document::fail_load(const std::wstring& error)
{
    load_error_ = error;
    load_failed(error);
}

} // namespace quobit
