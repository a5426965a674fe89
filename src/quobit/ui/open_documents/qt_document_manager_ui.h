#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/event_queue.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/liveness_token.h"
#include "quobit/session/document_manager_ui.h"

class QString;
class QWidget;

namespace quobit::ui {

// The document managers' questions and failure reports as the theme's
// non-blocking message boxes and file choices, and the dialogs that create and
// rename cloud documents. Every box and dialog has `parent` as its parent
// window (none when null).
class qt_document_manager_ui : public document_manager_ui {
public:
    // A file chosen for upload is read on a worker of `queue`.
    qt_document_manager_ui(QWidget* parent, async::event_queue& queue);

    void show_create_document_error(const std::wstring& error) override;
    void show_open_document_error(const std::wstring& error) override;
    void show_load_document_error(const std::wstring& error) override;
    void confirm_remove_document(const std::wstring& name, bool open_with_changes,
                                 const std::function<void(bool)>& answer) override;
    void show_cloud_document_new_dialog(document_manager& manager) override;
    void show_cloud_document_rename_dialog(cloud_document_list& list, const cloud_document_list_item* item) override;
    // Reads the chosen file as File > Open reads it, off the UI thread: a
    // folder, a pipe, a device or a socket is refused unopened ("Can't open
    // document: " with the reason), and a file that is slow to read, or never
    // answers, holds up no window. A new choice drops the read before it.
    void open_document_file(const std::function<void(std::wstring, std::vector<std::byte>)>& callback) override;
    // Lets the user choose the target, then writes it as the editor saves a
    // file; a failed write is reported as "Can't save document: " with the
    // reason.
    void save_document_file(const std::wstring& name, const std::vector<std::byte>& content,
                            const chosen_file_writer& write_chosen) override;
    void confirm_close_document(const std::wstring& name, const std::function<void(close_action)>& answer) override;
    void confirm_close_written_over(const std::wstring& name, const std::function<void(bool)>& answer) override;
    void choose_text_to_keep(const std::wstring& opened, const std::wstring& open,
                             const std::function<void(bool)>& answer) override;
    // The choice asks before an existing file is replaced.
    void select_save_path(const std::wstring& name,
                          const std::function<void(const std::filesystem::path&)>& callback) override;
    void show_save_document_error(const std::wstring& error) override;
    void confirm_save_all_on_exit(int count, const std::function<void(close_action)>& answer) override;
    void show_remove_document_error(const std::wstring& error) override;
    // "Can't save \"NAME\": ERROR" with Retry (the default), Discard and Cancel.
    void confirm_failed_save(const std::wstring& name, const std::wstring& error,
                             const std::function<void(close_action)>& answer) override;
    // An information box titled "Interrupted save" that says, for each copy,
    // which file's text it holds and where it lies.
    void show_left_save_copies(const std::vector<save_copy_folder::left_copy>& copies) override;

private:
    void read_chosen_file(const QString& path,
                          const std::function<void(std::wstring, std::vector<std::byte>)>& callback);

    QWidget* parent_;
    async::event_queue& queue_;
    async::scoped_operation_handle<async::abstract_async_operation> pending_read_;
    // The open dialog may answer after this object is gone.
    liveness_token token_;
};

} // namespace quobit::ui
