/*
 * Stands in for documents whose saves end when the test says so. A save wraps the caller's
 * completion in mark_saved and passes it to document_script::record, which logs it, stores it in
 * calls_ and returns a cancelling handle; answer later runs the stored completion with the test's
 * result. File and cloud documents count their edits, so a late success doesn't hide a change made
 * while the save ran. Documents hold the script by reference and write to its log while being
 * destroyed, so both must outlive them.
 */
#include "support/scripted_documents.h"

#include <stdexcept>
#include <utility>

namespace support {

namespace {

// Cancelling marks the call; the handle's release frees the operation.
class scripted_save_operation : public quobit::async::abstract_async_operation {
public:
    explicit scripted_save_operation(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    // The flag is shared with the recorded call, so answer still sees the cancellation after this
    // object has been deleted.
    void cancel() override { *cancelled_ = true; }
    void release() override { delete this; }

private:
    std::shared_ptr<bool> cancelled_;
};

std::wstring ascii(const std::string& text)
{
    // Widens byte by byte, which is right for ASCII text only.
    return std::wstring(text.begin(), text.end());
}

} // namespace

bool document_script::answer(std::size_t index, const quobit::async::async_result<bool>& result)
{
    document_save_call& call = calls_.at(index);
    // Checked before the cancellation, so a cancelled save is used up by its first answer too and
    // a second one throws.
    if (call.answered)
        throw std::logic_error("save answered twice");
    call.answered = true;
    const auto completion = call.completion; // a copy: the completion may start further saves
    if (*call.cancelled || !completion)
        return false;
    // A save started in here appends to calls_ and may move its elements, so call must not be used
    // from this point on.
    completion(result);
    return true;
}

quobit::document::handle_type document_script::record(const std::wstring& document, const std::string& kind,
                                                      const std::filesystem::path& path,
                                                      const quobit::document::save_completion& completion)
{
    document_save_call call;
    call.document = document;
    call.kind = kind;
    call.path = path;
    call.completion = completion;
    log.push_back(ascii(kind) + L" " + document + (kind == "save_file" ? L" " + ascii(path.string()) : L""));
    // Copied before the move below, which would leave call.cancelled null.
    auto cancelled = call.cancelled;
    calls_.push_back(std::move(call));
    return quobit::document::handle_type(new scripted_save_operation(std::move(cancelled)));
}

scripted_file_document::scripted_file_document(document_script& script, std::filesystem::path path, std::wstring name,
                                               bool modified)
    : file_document(std::move(path), std::move(name)), script_(script), modified_(modified)
{}

scripted_file_document::~scripted_file_document()
{
    script_.log.push_back(L"destroyed " + get_name());
}

void scripted_file_document::set_modified(bool modified)
{
    if (modified == modified_)
        return;
    // Stored before the signal, so a listener that asks is_modified gets the new value.
    modified_ = modified;
    modified_changed(modified);
}

void scripted_file_document::edit()
{
    // Counts even when the document is already modified: a save started at 1 that succeeds after
    // an edit to 2 leaves the flag set.
    ++edits_;
    set_modified(true);
}

quobit::document::save_completion scripted_file_document::mark_saved(const save_completion& completion)
{
    return [this, alive = token_.watch(), edits = edits_, completion](const quobit::async::async_result<bool>& result) {
        // The liveness check must precede edits_, because the document may be gone when the answer
        // comes.
        if (result.value && alive.alive() && edits == edits_)
            set_modified(false);
        // Runs last, so the caller finds the flag already updated, and runs even if the document
        // is gone.
        if (completion)
            completion(result);
    };
}

quobit::document::handle_type scripted_file_document::save(const save_completion& completion)
{
    return script_.record(get_name(), "save", get_path(), mark_saved(completion));
}

quobit::document::handle_type scripted_file_document::save_file(const std::filesystem::path& path,
                                                                const save_completion& completion)
{
    return script_.record(get_name(), "save_file", path, mark_saved(completion));
}

scripted_cloud_document::scripted_cloud_document(document_script& script, quobit::cloud_document_list& list,
                                                 quobit::cloud_document_list_item* item, bool modified)
    : cloud_document(list, item), script_(script), modified_(modified)
{}

scripted_cloud_document::~scripted_cloud_document()
{
    script_.log.push_back(L"destroyed " + get_name());
}

void scripted_cloud_document::set_modified(bool modified)
{
    if (modified == modified_)
        return;
    modified_ = modified;
    modified_changed(modified);
}

void scripted_cloud_document::edit()
{
    ++edits_;
    set_modified(true);
}

quobit::document::save_completion scripted_cloud_document::mark_saved(const save_completion& completion)
{
    // Keeps the edit count of the save's start; the answer compares it with the current one, as
    // for file documents.
    return [this, alive = token_.watch(), edits = edits_, completion](const quobit::async::async_result<bool>& result) {
        if (result.value && alive.alive() && edits == edits_)
            set_modified(false);
        if (completion)
            completion(result);
    };
}

quobit::document::handle_type scripted_cloud_document::save(const save_completion& completion)
{
    return script_.record(get_name(), "save", {}, mark_saved(completion));
}

void scripted_cloud_document::start_autosave()
{
    autosave_started();
    script_
        .record(get_name(), "autosave", {}, mark_saved([this, alive = token_.watch()](const auto& result) {
                    // mark_saved calls this after updating the modified flag, so listeners of
                    // autosave_finished see the new state; success gives them an empty text.
                    if (alive.alive())
                        autosave_finished(result.value ? std::wstring() : result.error);
                }))
        .release();
}

scripted_loadable_document::scripted_loadable_document(document_script& script, const std::wstring& name,
                                                       quobit::async::event_queue& queue)
    : loadable_document(name, queue), script_(script)
{}

scripted_loadable_document::~scripted_loadable_document()
{
    script_.log.push_back(L"destroyed " + get_name());
}

} // namespace support
