#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/documents/liveness_token.h"
#include "quobit/platform/file_identity.h"
#include "quobit/session/document_manager.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quobit {

class file_document;

// The document manager of the desktop program: owns the open documents in the
// order they were added, keeps one of them selected, opens cloud documents,
// names untitled documents, remembers the last ten local files, and saves and
// closes documents.
//
// Local documents (files and untitled documents) with changes are saved only
// after a question; cloud documents are saved without one, and asked about
// only when that save fails while they are being closed (an automatic save
// that fails is only reported in the status). A cloud document
// whose automatic save is running is never saved a second time at once: an
// operation that needs it waits for that save to finish. Every waiting action
// is kept, in order, and runs once: on the turn after the automatic save
// finished, or when the document is removed.
//
// A save of a cloud document whose deletion has been asked for is never
// reported as saved, whichever answer comes first: the document goes (and the
// list sends no upload of it while the deletion is on its way).
//
// A local document's save writes on a worker (see `file_ai_text_document`)
// while the user goes on; closing the document, or the program, and a Save As
// or a download onto its file, wait for it and then ask about what changed
// meanwhile. Nothing waits on the UI thread: a document closed while its save
// writes lets that save end on its worker, and a failure of it, with no tab
// left to show it, is not shown. A save of a file opened while its other
// tabs are looked for (the same file under another name) waits until the
// user has said which tab stays: only the text kept is written.
//
// Operations never block. A continuation that runs later (a question answered,
// a save completed, a wait ended) finds its document again and skips one that
// has been closed meanwhile; none runs after the manager is gone.
class multi_document_manager : public document_manager {
public:
    using document_factory = std::function<std::unique_ptr<document>()>;
    using named_document_factory = std::function<std::unique_ptr<document>(const std::wstring& name)>;
    using cloud_document_factory = std::function<std::unique_ptr<document>(cloud_document_list_item* item)>;
    // Gets true when the operation succeeded; may be empty.
    using done_callback = std::function<void(bool)>;

    static constexpr std::size_t max_recent_files = 10;

    // A document joined the open documents; emitted before it is selected.
    boost::signals2::signal<void(document*)> document_added;
    // A document is about to be destroyed; still valid during the signal.
    boost::signals2::signal<void(document*)> document_removed;
    boost::signals2::signal<void()> recent_files_changed;
    // A save of the local document that Save, Save As or Save All started is
    // writing (true), or the last of them has ended (false).
    boost::signals2::signal<void(document*, bool)> saving_changed;
    // A loaded file that other tabs may hold (is_finding_holders) has found
    // the tab that keeps it: `kept` is the opened document itself when it
    // stays, or the tab it gives way to, emitted before that tab is selected
    // and the opened one closed.
    boost::signals2::signal<void(document* opened, document* kept)> holders_known;
    // A loaded file that other tabs may hold was changed while they were
    // looked up: the user is asked next which text stays. Emitted before the
    // question, while `opened` is still the selected tab; `opened` may be
    // changed or closed by the listeners, and is asked about only if still
    // open and changed.
    boost::signals2::signal<void(document* opened)> choosing_text_to_keep;

    multi_document_manager(cloud_document_list& list, async::event_queue& queue, document_manager_ui& ui,
                           cloud_document_factory factory);
    // Destroys the open documents without signals and without saving; waiting
    // actions are dropped unrun.
    ~multi_document_manager() override;

    document* get_selected_document() const override { return selected_; }
    bool is_selected_document_modified() const override;
    void open_cloud_document(cloud_document_list_item* item) override;

    // Makes a document, adds it and selects it.
    void add_document(document_factory factory);
    // Selects the document of the local file at `path` when it is open (see
    // find_document); otherwise makes one, adds it and selects it. A loadable
    // document made here is found by `path` while it loads. Once loaded, a
    // document whose file turns out to be open already, reached by another
    // name, a link, a linked folder or ".." (the system's identity of the
    // file tells), gives way to that one: it is closed and the open one
    // selected, so that one file is edited in one tab. One changed while that
    // was looked at (typed into, or edited by its assistant) asks the user
    // which of the two texts to keep. An open document holds the file it
    // last read or wrote only while its path still leads there: a file that
    // another program renamed, or replaced under that path, opens in a tab
    // of its own; and the look's answer holds only for the documents whose
    // file is still the one it looked at (one saved elsewhere meanwhile
    // holds another).
    void open_file(const std::filesystem::path& path, document_factory factory);
    // Adds an untitled document named "Untitled-" and a number never used
    // before by this manager.
    void new_document(named_document_factory factory);
    // Null clears the selection; a document that is not open is ignored.
    void set_selected_document(document* doc);
    // The open local-file document with exactly this path, or null: a loaded
    // file, or a loadable document opened through open_file with this path
    // that is still loading (one whose loading failed holds no file).
    document* find_document(const std::filesystem::path& path) const;
    // Whether `doc` has loaded a file that other tabs may hold, and the tab
    // that keeps it is not known yet (the look-up runs, or the user is asked
    // which text to keep); holders_known ends it.
    bool is_finding_holders(const document* doc) const;
    // Tells the user of the copies of old texts that saves cut short (a crash,
    // a power loss) left, if any: where each file's text from before its save
    // lies. The copies of a file are told of again when it is opened.
    void tell_of_left_save_copies();
    // Takes an open document out at once, without a question, and destroys it.
    void do_remove_document(document* doc);
    // Whether the document is, or holds, a cloud document.
    bool is_cloud_document(const document* doc) const;
    // The open documents, in the order they were added.
    std::vector<document*> get_documents() const;

    const std::deque<std::filesystem::path>& get_recent_files() const { return recent_files_; }
    // Keeps the first ten paths, in their order.
    void set_recent_files(std::vector<std::filesystem::path> paths);
    // Puts the file at the front, once.
    void add_recent_file(const std::filesystem::path& path);

    // Saves the document; a file document without a path goes through Save As.
    void save(document* doc, done_callback done);
    // Asks for a path and saves the file document (or the file document that a
    // loadable document holds) there. Another open document of the file found
    // there, by any name, is asked about as closing it would ask (its changes
    // saved, let go, or the Save As cancelled), once a save of it still
    // writing has ended (only what changed since is asked about), and closed
    // once the save has succeeded: one file stays in one tab. One that has changed since it was
    // asked about (a chat turn's edit, a text action's answer) is asked again
    // before it closes, and stays if the user says so: the save has written
    // the file all the same. One that holds another file by then (saved
    // elsewhere meanwhile) stays.
    void save_as(document* doc, done_callback done);
    // Saves what must be saved before the program exits: local documents after
    // one question (a local save still writing is waited for first), cloud
    // documents without one. A cloud document whose save fails is asked about:
    // tried again, closed without saving, or the whole operation cancelled.
    // Gets true only when every chosen save succeeded and no cloud document is
    // left unsaved.
    //
    // The event loop runs while it asks and uploads, so a document may change
    // meanwhile (a chat turn, a text action). It gets true only once a look at
    // every open document finds nothing left to save: what changed is saved or
    // asked about in a further round, like the others.
    void save_all(done_callback done);
    // Whether an open document has changes that the last save_all neither
    // saved nor was told to let go: one changed since it ended, or a save or
    // a download's write began since and is still writing. A caller that lets
    // turns pass between save_all and closing asks this before it closes.
    bool has_changes_to_save() const;
    // Goes on with the last save_all: saves or asks about what has changed
    // since, keeping the local documents whose changes the user let go.
    void save_remaining(done_callback done);
    // Closes the document, asking about or saving its changes unless `force`,
    // once a save of it still writing has ended. A document whose save fails
    // stays open, unless the user, asked about a failed save of a cloud
    // document, lets its changes go.
    void close_document(document* doc, bool force);
    // save_all, then closes every document; closes nothing when that fails.
    void close_all(done_callback done);

    // For tests: runs on the worker before each look at which tabs hold a
    // file, standing in for a file system that is slow to answer. Empty: none.
    void set_before_holder_lookup_for_testing(std::function<void()> hook) { before_holder_lookup_ = std::move(hook); }

private:
    struct document_entry;
    // An open document as continuations hold it: found again only while open.
    struct document_ref {
        document* doc;
        liveness_token::watcher open;
        document* get() const { return open.alive() ? doc : nullptr; }
    };
    using ref_list = std::shared_ptr<const std::vector<document_ref>>;
    // An open document found holding a file, as it was then: the path and
    // the identity of its file, and the count of its text's edits when it
    // was found or last asked about.
    struct found_holder {
        document_ref ref;
        std::filesystem::path path;
        platform::file_identity identity;
        std::uint64_t edits = 0;
    };
    using holder_list = std::shared_ptr<std::vector<found_holder>>;

    // `opened_path`: the local file the document was opened from, if any.
    document* insert_document(std::unique_ptr<document> doc, std::filesystem::path opened_path = {});
    document_entry* find_entry(const document* doc) const;
    document_ref ref_of(document* doc) const;
    void connect_modified(document* doc);
    // Counts every edit of the open document's text, once it has one.
    void watch_edits(document* doc);
    std::uint64_t edits_of(const document* doc) const;
    // The holder, while it is open and its file's path is still the one it
    // was found with (and, with `same_file`, its file still the one it was
    // found holding); null otherwise.
    document* holder_in_place(const found_holder& holder, bool same_file) const;
    void add_recent_file_of(document* doc);
    // A loadable document `doc` has loaded `loaded`.
    void on_document_loaded(document* doc, document* loaded);
    // The file that the document `ref` has loaded is held by `holders` too:
    // it gives way to the first of them; held by none, it is opened.
    void on_holders_found(const document_ref& ref, const holder_list& holders);
    // Ends is_finding_holders of `opened`: `kept` keeps its file.
    void settle_holders(document* opened, document* kept);
    // The user chose which text of one file to keep: `opened`'s, or that of
    // `holder`, which held the file when `opened` loaded it.
    void keep_text(const document_ref& opened, const found_holder& holder, bool keep_opened);
    // A loadable document has loaded `loaded`, a file no other tab holds.
    void on_file_opened(document* doc, document* loaded);
    using holders_found = std::function<void(holder_list holders)>;
    // The open documents other than `except` that held the file `opened`
    // names when they last read or wrote their file. Reads no file.
    std::vector<found_holder> find_possible_holders(const document* except,
                                                    const platform::file_identity& opened) const;
    // Looks, off the UI thread, which of `candidates` hold the file `opened`
    // names: those whose path still leads to the file they know. `found` gets
    // those of them still in place (holder_in_place), on a later turn.
    async::async_operation_handle<async::abstract_async_operation> find_holders(std::vector<found_holder> candidates,
                                                                                platform::file_identity opened,
                                                                                holders_found found);
    // Makes way for a write of the file at `path` by `writer` (null: by none
    // of the open documents): the other open documents that hold the file
    // are asked about as closing them would, each once its save still
    // writing has ended. `go_on` then gets them, to be
    // closed once the file is written; `stopped` runs instead when the user
    // cancels or a save of their changes fails.
    void make_way_for(const std::filesystem::path& path, const document* writer, holders_found go_on,
                      std::function<void()> stopped);
    void ask_about_holders(holder_list holders, std::size_t index, holders_found go_on, std::function<void()> stopped);
    // Closes those of `holders` from `index` on that still hold the file,
    // which another document or a download has written; one changed since
    // it was asked about is asked again, one saving again goes once that
    // save has ended. Then runs `then`, if any.
    void close_holders(holder_list holders, std::size_t index, std::function<void()> then);
    void write_as(const document_ref& ref, const std::filesystem::path& path, holder_list holders, done_callback done);
    // Those of the file that the open document `doc` has loaded as `loaded`.
    void tell_of_left_save_copies(document* doc, const document* loaded);
    file_document* get_file_target(document* doc) const;

    void on_autosave_started(document* doc);
    void on_autosave_finished(document* doc, const std::wstring& error);
    void on_item_removed(cloud_document_list_item* item);
    bool is_open_with_changes(const cloud_document_list_item* item) const override;
    void write_downloaded_file(const std::filesystem::path& path,
                               const document_manager_ui::file_write& write) override;
    // A download's write to `path` has ended (and the holder tabs it wrote
    // over are closed): what waits for the downloads goes on once none is
    // writing, told whether all of them were written.
    void on_download_written(const std::filesystem::path& path, bool written);
    void wait_for_autosave(document* doc, std::function<void()> action);
    void run_waiting(const document_ref& ref);
    // Runs the document's waiting actions on a later turn, unless they are
    // already on their way.
    void run_waiting_later(document* doc);
    // A save started here has begun, or has ended, for the local document.
    void on_save_started(document* doc);
    void on_save_ended(const document_ref& ref);
    // Whether an automatic save or a save started here is running.
    bool is_saving(const document_entry& entry) const;

    // Status texts. Each persistent one belongs to the operation that showed it
    // (and to a document): the operation ends its own text, and a document
    // takes its text along when it is closed.
    std::uint64_t show_status(const document* doc, const std::wstring& text);
    void show_temporary_status(const std::wstring& text);
    // Clears the persistent text shown as `shown`, unless another has replaced it.
    void end_status(std::uint64_t shown);

    // Whether the cloud document `id`, listed as `item` when its save started,
    // has left the document list, is being deleted from it or the user is asked
    // whether to delete it: a save of it is not reported as saved.
    bool is_leaving_list(const cloud_document_list_item* item, const std::wstring& id) const;

    // The open document's changes still need saving or a question.
    bool needs_saving(const document* doc) const;
    // Ends a failed save of `ref`: its status text `shown` cleared, its error
    // shown (if it has one, and the document is still open), `done` told
    // false. False for a save that succeeded, which the caller finishes.
    bool report_save_failure(const async::async_result<bool>& result, std::uint64_t shown, const document_ref& ref,
                             const done_callback& done);
    // One round of save_all over what needs saving now; `done` gets whether
    // the round succeeded.
    void save_all_round(done_callback done);
    void save_modified_sequential(ref_list docs, std::size_t index, done_callback done);
    // Saves the cloud documents from `index` on, then ends the progress and
    // tells `done` whether all of them were saved.
    void save_cloud_docs_sequential(ref_list docs, std::size_t index, bool all_saved, done_callback done);
    // Asks what to do about the document at `index`, whose save failed with
    // `error`, and goes on as the user answers.
    void ask_after_failed_cloud_save(ref_list docs, std::size_t index, bool all_saved, done_callback done,
                                     const std::wstring& error);
    void finish_save_all(ref_list cloud, bool progress_shown, done_callback done);
    void close_cloud_document(document* doc, bool force);
    void close_local_document(document* doc, bool force);

    async::event_queue& queue_;
    std::vector<std::unique_ptr<document>> documents_;
    document* selected_ = nullptr;
    boost::signals2::scoped_connection modified_connection_;
    std::unordered_map<const document*, std::unique_ptr<document_entry>> entries_;
    int new_document_counter_ = 0;
    std::deque<std::filesystem::path> recent_files_;
    cloud_document_factory cloud_document_factory_;
    std::unordered_map<const cloud_document_list_item*, document*> open_cloud_documents_;
    boost::signals2::scoped_connection item_removed_connection_;
    // The document whose persistent status text is shown, if any; and the
    // number of the last status text, which tells an operation whether its own
    // text is still the one shown.
    const document* status_owner_ = nullptr;
    std::uint64_t status_serial_ = 0;
    std::function<void()> before_holder_lookup_;
    // The files that downloads are writing now, on workers; and what waits
    // until none is (the program's exit, a sign-out), run once each, in order.
    std::vector<std::filesystem::path> downloads_writing_;
    std::vector<done_callback> waiting_for_downloads_;
    // One of the downloads writing now has failed.
    bool download_failed_ = false;
    liveness_token token_;
};

} // namespace quobit
