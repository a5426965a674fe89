#pragma once

#include "quobit/documents/save_copy_folder.h"
#include "quobit/session/close_action.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quobit {

class cloud_document_list;
struct cloud_document_list_item;
class document_manager;

// How the document managers ask the user and tell of failures. Questions never
// block: the answer comes through the callback, inside the call or on a later
// turn of the event loop, and each callback is called at most once. The
// managers take no further step of an operation until its answer arrives.
class document_manager_ui {
public:
    virtual ~document_manager_ui() = default;

    virtual void show_create_document_error(const std::wstring& error) = 0;
    // A local file chosen in `open_document_file` could not be read.
    virtual void show_open_document_error(const std::wstring& error) = 0;
    virtual void show_load_document_error(const std::wstring& error) = 0;
    // `answer` gets true only for an explicit yes. `open_with_changes`: the
    // document is open with changes that removing it would lose.
    virtual void confirm_remove_document(const std::wstring& name, bool open_with_changes,
                                         const std::function<void(bool)>& answer) = 0;
    // The dialog creates the document through `create_new_cloud_document`.
    virtual void show_cloud_document_new_dialog(document_manager& manager) = 0;
    // The item may be null.
    virtual void show_cloud_document_rename_dialog(cloud_document_list& list, const cloud_document_list_item* item) = 0;
    // Calls `callback` once with the chosen file's name and whole content; not
    // at all when the user cancels or the file cannot be read. Only a regular
    // file is read, as a file is for opening it, and never on the UI thread.
    virtual void open_document_file(const std::function<void(std::wstring, std::vector<std::byte>)>& callback) = 0;
    // Writes a chosen file, off the UI thread, and then tells `done` (when not
    // empty) whether the file holds it; a failure has been shown by then.
    using file_write = std::function<void(const std::function<void(bool written)>& done)>;
    // Once the user has chosen where a file goes: `write` writes it there.
    using chosen_file_writer = std::function<void(const std::filesystem::path& path, const file_write& write)>;
    // Lets the user store the bytes in a local file, proposing `name`. The
    // file chosen is written when `write_chosen` calls its write, if it
    // does; at once when `write_chosen` is empty.
    virtual void save_document_file(const std::wstring& name, const std::vector<std::byte>& content,
                                    const chosen_file_writer& write_chosen) = 0;
    virtual void confirm_close_document(const std::wstring& name, const std::function<void(close_action)>& answer) = 0;
    // The file that the open document `name` holds has been written (by a
    // Save As of another document, or a download), and `name` has changed
    // since it was asked about: `answer` gets true to close it all the same,
    // its changes let go, false to keep it open beside the one that wrote
    // the file.
    virtual void confirm_close_written_over(const std::wstring& name, const std::function<void(bool)>& answer) = 0;
    // The file just opened as `opened` is the one open already as `open` (by
    // another name or a link), and `opened` was changed while that was looked
    // at: `answer` gets true to keep the text of `opened` (`open` is closed,
    // asked about as closing it would ask), false to keep `open` (`opened`
    // is closed, its changes let go).
    virtual void choose_text_to_keep(const std::wstring& opened, const std::wstring& open,
                                     const std::function<void(bool)>& answer) = 0;
    // An empty path means the user cancelled.
    virtual void select_save_path(const std::wstring& name,
                                  const std::function<void(const std::filesystem::path&)>& callback) = 0;
    virtual void show_save_document_error(const std::wstring& error) = 0;
    // Asked before the program exits with `count` modified local documents.
    virtual void confirm_save_all_on_exit(int count, const std::function<void(close_action)>& answer) = 0;
    // Deleting a cloud document failed; the document stays in the list.
    virtual void show_remove_document_error(const std::wstring& error) = 0;
    // Saving the named cloud document failed with `error` while it was being
    // closed (alone, with all the others, or before the program exits or the
    // user signs out). A cloud document is otherwise never asked about, so
    // this is the way out when its saves keep failing: `save` tries again,
    // `discard` closes it without saving, `cancel` stops the whole close.
    virtual void confirm_failed_save(const std::wstring& name, const std::wstring& error,
                                     const std::function<void(close_action)>& answer) = 0;
    // Saves that wrote files in place were cut short (a crash, a power loss):
    // each left a copy of its file's text from before it, where the user may
    // take it from.
    virtual void show_left_save_copies(const std::vector<save_copy_folder::left_copy>& copies) = 0;
};

} // namespace quobit
