/*
 * Stands in for the user in the document managers' dialogs. Each call from a manager is written to
 * the log first; a question then calls its callback at once if the matching optional is set, or
 * else puts it in a queue of its own kind. The answer_* methods take callbacks out of these
 * queues, oldest first, and run them inside the test's call. Errors and notices are only logged,
 * while a download can also write a real file.
 */
#include "support/scripted_document_manager_ui.h"

#include "quobit/documents/cloud_document_list_item.h"
#include "quobit/documents/path_text.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

namespace support {

// Shared by the answer_* methods: `answer` gets the callback and calls it with the test's value.
// The return value tells only that a question was waiting, not what the manager made of the
// answer.
template <class Q, class A>
bool scripted_document_manager_ui::pop_and_answer(Q& queue, const A& answer)
{
    if (queue.empty())
        return false;
    // Taken out first: the answer may ask the next question.
    auto callback = std::move(queue.front());
    // Removed before the call, so waiting() no longer counts this question while its callback
    // runs, and a nested answer_* call takes the next one instead of running this one again.
    queue.pop_front();
    answer(callback);
    return true;
}

bool scripted_document_manager_ui::answer_remove(bool yes)
{
    return pop_and_answer(remove_questions_, [yes](const auto& c) { c(yes); });
}

bool scripted_document_manager_ui::answer_close(quobit::close_action action)
{
    return pop_and_answer(close_questions_, [action](const auto& c) { c(action); });
}

bool scripted_document_manager_ui::answer_save_all(quobit::close_action action)
{
    return pop_and_answer(save_all_questions_, [action](const auto& c) { c(action); });
}

bool scripted_document_manager_ui::answer_save_path(const std::filesystem::path& path)
{
    // Capturing by reference is enough, since the callback runs before this method returns. An
    // empty path is passed on as it is, like a name chosen by the user.
    return pop_and_answer(path_questions_, [&path](const auto& c) { c(path); });
}

bool scripted_document_manager_ui::answer_open_file(const std::wstring& name, const std::vector<std::byte>& content)
{
    return pop_and_answer(file_questions_, [&](const auto& c) { c(name, content); });
}

bool scripted_document_manager_ui::answer_failed_save(quobit::close_action action)
{
    return pop_and_answer(failed_save_questions_, [action](const auto& c) { c(action); });
}

bool scripted_document_manager_ui::answer_written_over(bool close)
{
    return pop_and_answer(written_over_questions_, [close](const auto& c) { c(close); });
}

bool scripted_document_manager_ui::answer_keep_text(bool keep_opened)
{
    return pop_and_answer(keep_text_questions_, [keep_opened](const auto& c) { c(keep_opened); });
}

// Sums the queues of all kinds. A test can check for 0 to see that no question is left open;
// questions answered at once never enter a queue and are not counted.
std::size_t scripted_document_manager_ui::waiting() const
{
    return remove_questions_.size() + close_questions_.size() + save_all_questions_.size() + path_questions_.size()
        + file_questions_.size() + failed_save_questions_.size() + written_over_questions_.size()
        + keep_text_questions_.size();
}

// Affects only questions asked from now on; those already waiting stay in their queues until an
// answer_* call takes them. `open_file` and `download_path` keep whatever the test has set.
void scripted_document_manager_ui::agree_to_everything()
{
    remove_answer = true;
    close_answer = quobit::close_action::save;
    save_all_answer = quobit::close_action::save;
    // Cancel rather than save, for a save that has just failed: answering save could ask for the
    // same failing save again and again.
    failed_save_answer = quobit::close_action::cancel;
    written_over_answer = true;
    keep_text_answer = true;
    // An empty path is still a set optional, so select_save_path answers at once with no name.
    // Resetting the optional instead would leave the question waiting.
    save_path = std::filesystem::path();
}

std::vector<std::wstring> scripted_document_manager_ui::errors() const
{
    // The prefixes must match the log texts written by the methods below; a new kind of error has
    // to be added here as well. The trailing space ends the word, so "save_error Disk full"
    // matches while "save_file Notes" does not.
    static const std::wstring_view kinds[] = {L"create_error ", L"open_error ",   L"load_error ",
                                              L"save_error ",   L"remove_error ", L"confirm_failed_save "};
    std::vector<std::wstring> out;
    for (const std::wstring& entry : log_) {
        // Entries are copied whole and in log order, prefix included, so a test compares them with
        // the full logged text.
        if (std::any_of(std::begin(kinds), std::end(kinds),
                        [&](std::wstring_view kind) { return entry.starts_with(kind); }))
            out.push_back(entry);
    }
    return out;
}

void scripted_document_manager_ui::show_create_document_error(const std::wstring& error)
{
    log_.push_back(L"create_error " + error);
}

void scripted_document_manager_ui::show_open_document_error(const std::wstring& error)
{
    log_.push_back(L"open_error " + error);
}

void scripted_document_manager_ui::show_load_document_error(const std::wstring& error)
{
    log_.push_back(L"load_error " + error);
}

void scripted_document_manager_ui::confirm_remove_document(const std::wstring& name, bool open_with_changes,
                                                           const std::function<void(bool)>& answer)
{
    // Removing "Notes" while it is open and changed logs "confirm_remove Notes, open with unsaved
    // changes"; otherwise the entry ends after the name.
    log_.push_back(L"confirm_remove " + name + (open_with_changes ? L", open with unsaved changes" : L""));
    // Tests whether an answer is set, not its value: with `remove_answer` set to false the
    // question is answered "no" at once, and only an unset optional makes it wait. The other
    // questions work the same way.
    if (remove_answer)
        answer(*remove_answer);
    else
        remove_questions_.push_back(answer);
}

void scripted_document_manager_ui::show_cloud_document_new_dialog(quobit::document_manager& manager)
{
    log_.push_back(L"new_dialog");
    // Only the address is kept, for the test to act on as the dialog would; it is valid as long as
    // the manager lives.
    new_dialog_manager = &manager;
}

void scripted_document_manager_ui::show_cloud_document_rename_dialog(quobit::cloud_document_list&,
                                                                     const quobit::cloud_document_list_item* item)
{
    // A null item is allowed and logged as "(none)". The pointer is kept without ownership, so it
    // must not be used after the list drops the item.
    log_.push_back(L"rename_dialog " + (item ? item->name : std::wstring(L"(none)")));
    rename_item = item;
}

void scripted_document_manager_ui::open_document_file(
    const std::function<void(std::wstring, std::vector<std::byte>)>& callback)
{
    log_.push_back(L"open_file");
    if (open_file)
        callback(open_file->first, open_file->second);
    else
        file_questions_.push_back(callback);
}

void scripted_document_manager_ui::save_document_file(const std::wstring& name, const std::vector<std::byte>& content,
                                                      const chosen_file_writer& write_chosen)
{
    log_.push_back(L"save_file " + name);
    // Kept even when no download path is set, so a test can check the content without touching the
    // disk.
    saved_files.emplace_back(name, content);
    // As after a cancelled file dialog, neither the write nor `write_chosen` is run, and the
    // manager hears nothing.
    if (!download_path)
        return;
    // The path and content are copied into the function, because `write_chosen` may keep it and
    // run it after this call has returned, when the `content` reference may be gone. This object
    // is held by pointer and must still exist then.
    const file_write write = [this, path = *download_path, content](const std::function<void(bool)>& done) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        // Closed before the check, because buffered bytes may reach the disk only now, and a
        // failure to write them shows in the stream state only after closing. A file that could
        // not be opened fails the same check, so `done` gets false and no "downloaded" entry is
        // logged.
        out.close();
        if (out)
            log_.push_back(L"downloaded " + quobit::path_to_wide(path));
        if (done)
            done(static_cast<bool>(out));
    };
    // With a writer, the manager decides when the write runs, and whether it does; without one the
    // file is written at once, and the empty function passed as `done` is skipped by the check
    // above.
    if (write_chosen)
        write_chosen(*download_path, write);
    else
        write({});
}

void scripted_document_manager_ui::confirm_close_document(const std::wstring& name,
                                                          const std::function<void(quobit::close_action)>& answer)
{
    log_.push_back(L"confirm_close " + name);
    if (close_answer)
        answer(*close_answer);
    else
        close_questions_.push_back(answer);
}

void scripted_document_manager_ui::confirm_close_written_over(const std::wstring& name,
                                                              const std::function<void(bool)>& answer)
{
    log_.push_back(L"confirm_written_over " + name);
    if (written_over_answer)
        answer(*written_over_answer);
    else
        written_over_questions_.push_back(answer);
}

void scripted_document_manager_ui::choose_text_to_keep(const std::wstring& opened, const std::wstring& open,
                                                       const std::function<void(bool)>& answer)
{
    // The text just opened comes first in the entry, the one already open second; answering true
    // keeps the first.
    log_.push_back(L"choose_text " + opened + L", " + open);
    if (keep_text_answer)
        answer(*keep_text_answer);
    else
        keep_text_questions_.push_back(answer);
}

void scripted_document_manager_ui::select_save_path(const std::wstring& name,
                                                    const std::function<void(const std::filesystem::path&)>& callback)
{
    log_.push_back(L"select_save_path " + name);
    if (save_path)
        callback(*save_path);
    else
        path_questions_.push_back(callback);
}

void scripted_document_manager_ui::show_save_document_error(const std::wstring& error)
{
    log_.push_back(L"save_error " + error);
}

void scripted_document_manager_ui::confirm_save_all_on_exit(int count,
                                                            const std::function<void(quobit::close_action)>& answer)
{
    log_.push_back(L"confirm_save_all " + std::to_wstring(count));
    if (save_all_answer)
        answer(*save_all_answer);
    else
        save_all_questions_.push_back(answer);
}

void scripted_document_manager_ui::show_remove_document_error(const std::wstring& error)
{
    log_.push_back(L"remove_error " + error);
}

void scripted_document_manager_ui::confirm_failed_save(const std::wstring& name, const std::wstring& error,
                                                       const std::function<void(quobit::close_action)>& answer)
{
    // Opening "Notes" to a failed save with the error "Offline" logs "confirm_failed_save Notes:
    // Offline", which errors() also returns though it is a question.
    log_.push_back(L"confirm_failed_save " + name + L": " + error);
    if (failed_save_answer)
        answer(*failed_save_answer);
    else
        failed_save_questions_.push_back(answer);
}

void scripted_document_manager_ui::show_left_save_copies(const std::vector<quobit::save_copy_folder::left_copy>& copies)
{
    std::wstring entry = L"left_save_copies";
    // All copies go into one entry, each as " file -> copy"; with no copies the entry is the bare
    // "left_save_copies".
    for (const auto& copy : copies)
        entry += L" " + quobit::path_to_wide(copy.file) + L" -> " + quobit::path_to_wide(copy.copy);
    log_.push_back(entry);
}

} // namespace support
