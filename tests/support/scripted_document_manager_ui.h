#pragma once

#include "quobit/session/document_manager_ui.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// The document managers' user interface for tests. Every call is noted in the
// log ("confirm_close Untitled-1", "save_error Disk full",
// "confirm_failed_save Notes: Offline", ...). A question is
// answered inside the call when the test has set the matching answer;
// otherwise it waits until the test answers it with answer_*, oldest first.
class scripted_document_manager_ui : public quobit::document_manager_ui {
public:
    using file_type = std::pair<std::wstring, std::vector<std::byte>>;

    explicit scripted_document_manager_ui(std::vector<std::wstring>& log) : log_(log) {}

    // Answers given at once; unset means the question waits.
    std::optional<bool> remove_answer;
    std::optional<quobit::close_action> close_answer;
    std::optional<quobit::close_action> save_all_answer;
    std::optional<quobit::close_action> failed_save_answer;
    std::optional<bool> written_over_answer;
    std::optional<bool> keep_text_answer;
    std::optional<std::filesystem::path> save_path;
    // Where a download is written (noted as "downloaded " and the path, once
    // written); unset: nowhere, as when the user cancels.
    std::optional<std::filesystem::path> download_path;
    std::optional<file_type> open_file;

    // Answer the oldest waiting question of a kind; false when none waits.
    bool answer_remove(bool yes);
    bool answer_close(quobit::close_action action);
    bool answer_save_all(quobit::close_action action);
    bool answer_failed_save(quobit::close_action action);
    bool answer_written_over(bool close);
    bool answer_keep_text(bool keep_opened);
    bool answer_save_path(const std::filesystem::path& path);
    bool answer_open_file(const std::wstring& name, const std::vector<std::byte>& content);
    std::size_t waiting() const;
    // Answers every question at once as a user who agrees: removals yes,
    // closing and saving all with Save, a failed save with Cancel, a tab
    // whose file was written over closed, the text just opened kept, a file
    // name to save under with none (cancelled); a file to open never comes.
    void agree_to_everything();

    // The errors shown and the failed saves asked about, as logged.
    std::vector<std::wstring> errors() const;

    // What the managers handed over.
    std::vector<file_type> saved_files;
    quobit::document_manager* new_dialog_manager = nullptr;
    const quobit::cloud_document_list_item* rename_item = nullptr;

    void show_create_document_error(const std::wstring& error) override;
    void show_open_document_error(const std::wstring& error) override;
    void show_load_document_error(const std::wstring& error) override;
    void confirm_remove_document(const std::wstring& name, bool open_with_changes,
                                 const std::function<void(bool)>& answer) override;
    void show_cloud_document_new_dialog(quobit::document_manager& manager) override;
    void show_cloud_document_rename_dialog(quobit::cloud_document_list& list,
                                           const quobit::cloud_document_list_item* item) override;
    void open_document_file(const std::function<void(std::wstring, std::vector<std::byte>)>& callback) override;
    void save_document_file(const std::wstring& name, const std::vector<std::byte>& content,
                            const chosen_file_writer& write_chosen) override;
    void confirm_close_document(const std::wstring& name,
                                const std::function<void(quobit::close_action)>& answer) override;
    // Logged as "confirm_written_over " and the name.
    void confirm_close_written_over(const std::wstring& name, const std::function<void(bool)>& answer) override;
    // Logged as "choose_text " and the names: "opened, open".
    void choose_text_to_keep(const std::wstring& opened, const std::wstring& open,
                             const std::function<void(bool)>& answer) override;
    void select_save_path(const std::wstring& name,
                          const std::function<void(const std::filesystem::path&)>& callback) override;
    void show_save_document_error(const std::wstring& error) override;
    void confirm_save_all_on_exit(int count, const std::function<void(quobit::close_action)>& answer) override;
    void show_remove_document_error(const std::wstring& error) override;
    void confirm_failed_save(const std::wstring& name, const std::wstring& error,
                             const std::function<void(quobit::close_action)>& answer) override;
    // Logged as "left_save_copies " and, for each, the file and " -> " the copy.
    void show_left_save_copies(const std::vector<quobit::save_copy_folder::left_copy>& copies) override;

private:
    template <class Q, class A>
    static bool pop_and_answer(Q& queue, const A& answer);

    std::vector<std::wstring>& log_;
    std::deque<std::function<void(bool)>> remove_questions_;
    std::deque<std::function<void(quobit::close_action)>> close_questions_;
    std::deque<std::function<void(quobit::close_action)>> save_all_questions_;
    std::deque<std::function<void(quobit::close_action)>> failed_save_questions_;
    std::deque<std::function<void(bool)>> written_over_questions_;
    std::deque<std::function<void(bool)>> keep_text_questions_;
    std::deque<std::function<void(const std::filesystem::path&)>> path_questions_;
    std::deque<std::function<void(std::wstring, std::vector<std::byte>)>> file_questions_;
};

} // namespace support
