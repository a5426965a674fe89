#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/liveness_token.h"
#include "quobit/session/document_manager_ui.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace quobit {

class document;

// What every view of one user session's documents needs: the selected cloud
// document of the document list with the cloud-document commands (new,
// upload, download, rename, remove), and the signals through which views
// follow the selected open document and the progress of saving. The open
// documents themselves belong to the concrete manager.
//
// At most one upload, one download and one removal are pending; a new command
// of a kind cancels the earlier one, whose completion then never runs.
// Questions answered and completions arriving after the manager is gone do
// nothing.
class document_manager {
public:
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;
    using create_completion = std::function<void(const async::async_result<cloud_document_list_item*>&)>;

    // The selected cloud document changed; carries the new one or null.
    boost::signals2::signal<void(cloud_document_list_item*)> selected_cloud_document_changed;
    // The selected open document is about to change.
    boost::signals2::signal<void()> before_document_selected;
    // The selected open document changed, or a document was removed.
    boost::signals2::signal<void()> after_document_selected;
    // Carries get_selected_loaded_document(): after every selection, and again
    // when the selected document finishes loading.
    boost::signals2::signal<void(document*)> selected_loaded_document_changed;
    // The selected document's modified state changed; carries the new state.
    boost::signals2::signal<void(bool)> selected_document_modified_changed;
    // A save that the user waits for (closing, saving all) has started.
    boost::signals2::signal<void(std::wstring)> progress_started;
    // The save announced by progress_started has ended; once for each.
    boost::signals2::signal<void()> progress_finished;
    // A status text that stays until the next one.
    boost::signals2::signal<void(std::wstring)> status_message;
    // A status text that stays for a few seconds.
    boost::signals2::signal<void(std::wstring)> temporary_status_message;

    document_manager(cloud_document_list& list, document_manager_ui& ui);
    virtual ~document_manager();

    document_manager(const document_manager&) = delete;
    document_manager& operator=(const document_manager&) = delete;

    // The selected open document, or null.
    virtual document* get_selected_document() const = 0;
    // The selected document, or the document that a selected loadable document
    // holds; null while that one loads or after its loading failed.
    virtual document* get_selected_loaded_document() const;
    virtual bool is_selected_document_modified() const = 0;
    // Opens the item's document, or selects it when it is open already.
    virtual void open_cloud_document(cloud_document_list_item* item);

    cloud_document_list_item* get_selected_cloud_document() const { return selected_cloud_document_; }
    void set_selected_cloud_document(cloud_document_list_item* item);

    void new_cloud_document();
    // Creates an empty cloud document; on success it becomes the selected cloud
    // document before `completion` hears of it. The caller holds the handle.
    handle_type create_new_cloud_document(std::wstring name, const create_completion& completion);
    // Asks for a local file and creates a cloud document from it; a file that
    // opening refuses (not UTF-8) is refused with the same reason, and nothing
    // is uploaded.
    void upload_cloud_document();
    // Offers the item's content to the user as a local file named after the
    // item's name at the time of the call.
    void download_cloud_document(const cloud_document_list_item* item);
    void rename_cloud_document();
    void remove_cloud_document(const cloud_document_list_item* item);

    cloud_document_list& get_cloud_document_list() const { return list_; }

protected:
    document_manager_ui& get_ui() const { return ui_; }

    // The user chose `path` for a downloaded document: `write` writes it
    // there. Written at once here.
    virtual void write_downloaded_file(const std::filesystem::path& path, const document_manager_ui::file_write& write);
    // Whether the item's document is open with changes not saved yet, which
    // the question before removing it tells of. None is open here.
    virtual bool is_open_with_changes(const cloud_document_list_item* item) const;
    // The user was asked to remove the document of this id while it was open
    // with changes and has not said No (nor has the removal failed): a save
    // of it meanwhile is no success to tell of, and its changes are lost.
    bool is_removal_asked(const std::wstring& id) const { return removal_asked_.count(id) > 0; }

private:
    void on_item_added();
    void on_item_removed(cloud_document_list_item* item);
    void emit_selected_loaded_document_changed();
    void select_created(cloud_document_list_item* item);
    void delete_confirmed(const cloud_document_list_item* item, const std::wstring& id);

    document_manager_ui& ui_;
    cloud_document_list& list_;
    boost::signals2::scoped_connection item_added_connection_;
    boost::signals2::scoped_connection item_removed_connection_;
    cloud_document_list_item* selected_cloud_document_ = nullptr;
    boost::signals2::scoped_connection loaded_connection_;
    async::scoped_operation_handle<async::abstract_async_operation> pending_upload_;
    async::scoped_operation_handle<async::abstract_async_operation> pending_download_;
    async::scoped_operation_handle<async::abstract_async_operation> pending_removal_;
    std::set<std::wstring> removal_asked_;
    liveness_token token_;
};

} // namespace quobit
