#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/documents/cloud_document.h"
#include "quobit/documents/file_document.h"
#include "quobit/documents/liveness_token.h"
#include "quobit/session/loadable_document.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace support {

// One save that a scripted document started; the test answers it later.
struct document_save_call {
    std::wstring document; // the document's name when the save started
    std::string kind; // "save", "save_file" or "autosave"
    std::filesystem::path path; // of save_file
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    bool answered = false;
    quobit::document::save_completion completion;
};

// The saves of a test's scripted documents, and the answers the test gives.
// Saves, automatic saves and destroyed documents are noted in the log
// ("save Untitled-1", "save_file a.txt /tmp/b.txt", "autosave Notes",
// "destroyed Notes"), among whatever else the test puts there.
class document_script {
public:
    explicit document_script(std::vector<std::wstring>& log) : log(log) {}

    const std::vector<document_save_call>& calls() const { return calls_; }
    const document_save_call& call(std::size_t index) const { return calls_.at(index); }

    // Runs the completion of save `index` now, unless its handle cancelled it;
    // a save is answered at most once. Returns whether the completion ran.
    bool answer(std::size_t index, const quobit::async::async_result<bool>& result);
    bool succeed(std::size_t index) { return answer(index, {{}, true}); }
    bool fail(std::size_t index, const std::wstring& error) { return answer(index, {error, std::nullopt}); }

    quobit::document::handle_type record(const std::wstring& document, const std::string& kind,
                                         const std::filesystem::path& path,
                                         const quobit::document::save_completion& completion);

    std::vector<std::wstring>& log;

private:
    std::vector<document_save_call> calls_;
};

// A local file document (an untitled one without a path) whose saves the test
// answers; a successful save marks it saved unless it was edited meanwhile.
class scripted_file_document : public quobit::file_document {
public:
    scripted_file_document(document_script& script, std::filesystem::path path, std::wstring name,
                           bool modified = false);
    ~scripted_file_document() override;

    bool is_modified() const override { return modified_; }
    // Emits modified_changed on a change.
    void set_modified(bool modified);
    // A change of the content: modified, and not saved by a save already running.
    void edit();
    handle_type save(const save_completion& completion) override;
    handle_type save_file(const std::filesystem::path& path, const save_completion& completion) override;

private:
    save_completion mark_saved(const save_completion& completion);

    document_script& script_;
    bool modified_;
    int edits_ = 0;
    quobit::liveness_token token_;
};

// A cloud document whose saves and automatic saves the test drives.
class scripted_cloud_document : public quobit::cloud_document {
public:
    scripted_cloud_document(document_script& script, quobit::cloud_document_list& list,
                            quobit::cloud_document_list_item* item, bool modified = false);
    ~scripted_cloud_document() override;

    bool is_modified() const override { return modified_; }
    void set_modified(bool modified);
    void edit();
    handle_type save(const save_completion& completion) override;
    // Emits autosave_started and starts a save ("autosave") whose answer
    // emits autosave_finished with its error text.
    void start_autosave();

private:
    save_completion mark_saved(const save_completion& completion);

    document_script& script_;
    bool modified_;
    int edits_ = 0;
    quobit::liveness_token token_;
};

// A loadable document whose loading the test ends.
class scripted_loadable_document : public quobit::loadable_document {
public:
    scripted_loadable_document(document_script& script, const std::wstring& name, quobit::async::event_queue& queue);
    ~scripted_loadable_document() override;

    void finish(std::unique_ptr<quobit::document> loaded) { set_loaded_document(std::move(loaded)); }
    void fail(const std::wstring& error) { fail_load(error); }

private:
    document_script& script_;
};

} // namespace support
