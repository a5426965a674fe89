/*
 * Keeps one selected item of the cloud document list and runs the commands on it, asking through
 * the UI object and working through the list. A command that needs an answer goes on in a
 * callback, which watches the liveness token because a dialog can outlast the manager. Upload,
 * download and removal completions capture a bare `this` instead: their handles are members, reset
 * first in the destructor. Selection follows the list's added and removed signals, while the open
 * document is followed through `after_document_selected`, which whoever changes that selection has
 * to emit.
 */
#include "quobit/session/document_manager.h"

#include "quobit/session/download_file_name.h"
#include "quobit/session/loadable_ai_document.h"
#include "quobit/session/loadable_document.h"
#include "quobit/session/settings_owed_call_store.h"

#include <algorithm>
#include <utility>

namespace quobit {

// The first item is selected before anyone can connect to the signals, so views must read the
// initial selection themselves. The last connection only stores a lambda: the pure virtual
// `get_selected_document` it leads to is not reached during construction.
document_manager::document_manager(cloud_document_list& list, document_manager_ui& ui) : ui_(ui), list_(list)
{
    item_added_connection_ = list_.item_added.connect([this](cloud_document_list_item*) { on_item_added(); });
    item_removed_connection_ =
        list_.item_removed.connect([this](cloud_document_list_item* item) { on_item_removed(item); });
    if (!list_.get_items().empty())
        set_selected_cloud_document(list_.get_items().front().get());
    // Lasts as long as the signal, which is the manager's own.
    after_document_selected.connect([this] { emit_selected_loaded_document_changed(); });
}

document_manager::~document_manager()
{
    // Operations go before connections, while the members their completions use still exist.
    pending_removal_.reset();
    pending_download_.reset();
    pending_upload_.reset();
    loaded_connection_.disconnect();
    item_removed_connection_.disconnect();
    item_added_connection_.disconnect();
}

document* document_manager::get_selected_loaded_document() const
{
    document* selected = get_selected_document();
    // With nothing selected the cast gives null and the null `selected` is returned below.
    if (const auto* loadable = dynamic_cast<const loadable_document*>(selected))
        return loadable->get_loaded_document();
    return selected;
}

void document_manager::open_cloud_document(cloud_document_list_item*) {}

void document_manager::set_selected_cloud_document(cloud_document_list_item* item)
{
    if (item == selected_cloud_document_)
        return;
    // Stored before the signal, so a listener that asks for the selection gets the new item.
    selected_cloud_document_ = item;
    selected_cloud_document_changed(item);
}

void document_manager::new_cloud_document()
{
    ui_.show_cloud_document_new_dialog(*this);
}

document_manager::handle_type document_manager::create_new_cloud_document(std::wstring name,
                                                                          const create_completion& completion)
{
    return list_.create(
        std::move(name), {},
        [this, alive = token_.watch(), completion](const async::async_result<cloud_document_list_item*>& result) {
            // The dialog holds the handle and may outlive the manager.
            if (result.value && alive.alive())
                set_selected_cloud_document(*result.value);
            // Runs on success and failure alike, even with the manager gone, since it belongs to
            // the caller.
            if (completion)
                completion(result);
        });
}

void document_manager::upload_cloud_document()
{
    ui_.open_document_file([this, alive = token_.watch()](std::wstring name, std::vector<std::byte> content) {
        if (!alive.alive())
            return;
        // What opening refuses is no document to upload either: the list
        // would show it, and every opening of it would fail.
        if (const std::wstring refused = loadable_ai_document::refusal_of(content); !refused.empty()) {
            ui_.show_open_document_error(refused);
            return;
        }
        // Replaces the handle of an upload still running, which cancels it.
        pending_upload_ = list_.create(std::move(name), content,
                                       [this](const async::async_result<cloud_document_list_item*>& result) {
                                           // Let go before the selection signal or the error
                                           // dialog, as either may lead to another upload that
                                           // puts its own handle here.
                                           pending_upload_.release();
                                           if (result.value)
                                               set_selected_cloud_document(*result.value);
                                           else
                                               ui_.show_create_document_error(result.error);
                                       });
    });
}

void document_manager::download_cloud_document(const cloud_document_list_item* item)
{
    if (!item)
        return;
    // Taken now because the item may be renamed or gone once the content arrives; "a/b.txt" is
    // proposed as "ab.txt".
    const std::wstring name = download_file_name(item->name);
    pending_download_ =
        list_.load(item, [this, name](const async::async_result<cloud_document_list::content_type>& result) {
            pending_download_.release();
            if (result.value)
                ui_.save_document_file(name, *result.value,
                                       [this, alive = token_.watch()](const std::filesystem::path& path,
                                                                      const document_manager_ui::file_write& write) {
                                           // The user chose the file after the session ended: no
                                           // open document holds it any more.
                                           if (alive.alive())
                                               write_downloaded_file(path, write);
                                           else
                                               write({});
                                       });
            else
                ui_.show_load_document_error(result.error);
        });
}

void document_manager::rename_cloud_document()
{
    ui_.show_cloud_document_rename_dialog(list_, selected_cloud_document_);
}

void document_manager::remove_cloud_document(const cloud_document_list_item* item)
{
    if (!item)
        return;
    const bool open_with_changes = is_open_with_changes(item);
    // Marked before the question is put, as the answer may come inside the call and a save may end
    // while the question is open.
    if (open_with_changes)
        removal_asked_.insert(item->id);
    ui_.confirm_remove_document(item->name, open_with_changes,
                                [this, alive = token_.watch(), item, id = item->id](bool yes) {
                                    if (!alive.alive())
                                        return;
                                    if (yes)
                                        delete_confirmed(item, id);
                                    else
                                        removal_asked_.erase(id);
                                });
}

void document_manager::write_downloaded_file(const std::filesystem::path&, const document_manager_ui::file_write& write)
{
    // The empty callback means that nobody here waits for the outcome.
    write({});
}

bool document_manager::is_open_with_changes(const cloud_document_list_item*) const
{
    return false;
}

void document_manager::delete_confirmed(const cloud_document_list_item* item, const std::wstring& id)
{
    // The item may have left the list while the question was open, and its
    // address may since belong to another document.
    const auto& items = list_.get_items();
    // The pointer is compared first and `item` is never dereferenced here; the id then rules out a
    // new document at the old address.
    const bool listed =
        std::any_of(items.begin(), items.end(), [&](const auto& p) { return p.get() == item && p->id == id; });
    if (!listed) {
        removal_asked_.erase(id);
        return;
    }
    // The chat id is copied into the completion because the item no longer exists after a
    // successful removal.
    pending_removal_ =
        list_.delete_document(item, [this, id, chat_id = item->chat_id](const async::async_result<bool>& result) {
            pending_removal_.release();
            // Removed by now (its document closed), or kept.
            removal_asked_.erase(id);
            // Success is the presence of a value; the bool inside is not looked at.
            if (!result.value) {
                ui_.show_remove_document_error(result.error);
                return;
            }
            // The document's chat went with it, and what the chat owed the service.
            if (!chat_id.empty())
                list_.get_settings().remove(settings_owed_call_store::key_of(chat_id));
        });
}

void document_manager::on_item_added()
{
    // An existing selection is left alone; otherwise the front item is taken, which need not be
    // the one just added.
    if (!selected_cloud_document_ && !list_.get_items().empty())
        set_selected_cloud_document(list_.get_items().front().get());
}

void document_manager::on_item_removed(cloud_document_list_item* item)
{
    if (item != selected_cloud_document_)
        return;
    selected_cloud_document_ = nullptr;
    const auto& items = list_.get_items();
    // Skips the leaving item in case the list still holds it. With A, B, C and B selected,
    // removing B selects A, the first remaining; removing a sole item selects null.
    const auto next = std::find_if(items.begin(), items.end(), [item](const auto& p) { return p.get() != item; });
    selected_cloud_document_ = next == items.end() ? nullptr : next->get();
    // Emitted directly: `set_selected_cloud_document(nullptr)` would find the field null already
    // and return without telling the views that the selection is gone.
    selected_cloud_document_changed(selected_cloud_document_);
}

void document_manager::emit_selected_loaded_document_changed()
{
    // Drops the previously selected document first, so that its loading can no longer be reported
    // as the current one's.
    loaded_connection_.disconnect();
    if (auto* loadable = dynamic_cast<loadable_document*>(get_selected_document()))
        loaded_connection_ = loadable->loaded.connect(
            [this](document*) { selected_loaded_document_changed(get_selected_loaded_document()); });
    // Sent at once even while a loadable document is still loading; views then get null, and the
    // content later through the connection above.
    selected_loaded_document_changed(get_selected_loaded_document());
}

} // namespace quobit
