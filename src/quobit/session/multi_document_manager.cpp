#include "quobit/session/multi_document_manager.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/cloud_document.h"
#include "quobit/documents/file_document.h"
#include "quobit/documents/path_text.h"
#include "quobit/documents/save_copy_folder.h"
#include "quobit/session/document_content.h"
#include "quobit/session/loadable_document.h"
#include "quobit/text/text_document.h"
#include "utf/qt_conversion.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace quobit {

namespace {

const wchar_t* const saving_all_text = L"Saving all documents...";

std::wstring saving_text(const std::wstring& name)
{
    return L"Saving " + name + L"...";
}

std::wstring saved_text(const std::wstring& name)
{
    return L"Document " + name + L" saved.";
}

void report(const multi_document_manager::done_callback& done, bool ok)
{
    if (done)
        done(ok);
}

} // namespace

// What the manager keeps for one open document; lives exactly as long as the
// document is open.
struct multi_document_manager::document_entry {
    boost::signals2::scoped_connection autosave_started_connection;
    boost::signals2::scoped_connection autosave_finished_connection;
    // To a loadable document that had not loaded when it was added.
    boost::signals2::scoped_connection loaded_connection;
    boost::signals2::scoped_connection modified_connection;
    // To the text's edits, counted in `edits`.
    boost::signals2::scoped_connection inserted_connection;
    boost::signals2::scoped_connection erased_connection;
    boost::signals2::scoped_connection replaced_connection;
    // Every edit of the document's text, whoever makes it: what tells that a
    // document changed after the user was asked about it.
    std::uint64_t edits = 0;
    // The local file a document was opened from; what finds a loadable
    // document while it loads, before it holds a file of its own.
    std::filesystem::path opened_path;
    // From the document's autosave_started to its autosave_finished.
    bool saving = false;
    // The saves of a local document that `save` and Save As started and that
    // have not ended: they write on a worker.
    int saves_running = 0;
    // The user let this local document's changes go in the running save_all:
    // it is not asked about again, unless it is saved (or its changes undone)
    // and then changed anew.
    bool changes_let_go = false;
    // Run once each, in order, when the automatic save has finished.
    std::vector<std::function<void()>> waiting;
    // The turn on which the waiting actions run.
    async::scoped_operation_handle<async::simple_async_operation> waiting_turn;
    // The look at whether a loaded document's file is another open one's,
    // which it then gives way to.
    async::scoped_operation_handle<async::abstract_async_operation> duplicate_turn;
    // From the start of that look to holders_known.
    bool finding_holders = false;
    // Saves asked for meanwhile (a Ctrl+S typed as the tab loaded): they
    // write the file once the user has said which text stays on it.
    std::vector<multi_document_manager::done_callback> saves_after_holders;
    // The look-up of the copies that interrupted saves left of the file.
    async::scoped_operation_handle<async::abstract_async_operation> copies_lookup;
    // Watched by continuations that must find the document again.
    liveness_token open;
};

multi_document_manager::multi_document_manager(cloud_document_list& list, async::event_queue& queue,
                                               document_manager_ui& ui, cloud_document_factory factory)
    : document_manager(list, ui), queue_(queue), cloud_document_factory_(std::move(factory))
{
    item_removed_connection_ =
        list.item_removed.connect([this](cloud_document_list_item* item) { on_item_removed(item); });
}

multi_document_manager::~multi_document_manager()
{
    item_removed_connection_.disconnect();
    open_cloud_documents_.clear();
    entries_.clear();
    modified_connection_.disconnect();
    for (auto& doc : documents_)
        doc.reset();
    documents_.clear();
    selected_ = nullptr;
}

bool multi_document_manager::is_selected_document_modified() const
{
    return selected_ && selected_->is_modified();
}

void multi_document_manager::open_cloud_document(cloud_document_list_item* item)
{
    if (!cloud_document_factory_ || !item)
        return;
    if (const auto it = open_cloud_documents_.find(item); it != open_cloud_documents_.end()) {
        set_selected_document(it->second);
        return;
    }
    std::unique_ptr<document> doc = cloud_document_factory_(item);
    if (!doc)
        return;
    document_ref ref = ref_of(insert_document(std::move(doc)));
    // Recorded only if it is still open after the signals of its adding.
    if (document* added = ref.get())
        open_cloud_documents_[item] = added;
}

void multi_document_manager::add_document(document_factory factory)
{
    if (!factory)
        return;
    if (std::unique_ptr<document> doc = factory())
        insert_document(std::move(doc));
}

void multi_document_manager::open_file(const std::filesystem::path& path, document_factory factory)
{
    if (document* open = find_document(path)) {
        set_selected_document(open);
        return;
    }
    if (!factory)
        return;
    if (std::unique_ptr<document> doc = factory())
        insert_document(std::move(doc), path);
}

void multi_document_manager::new_document(named_document_factory factory)
{
    if (!factory)
        return;
    ++new_document_counter_;
    const std::wstring name = L"Untitled-" + std::to_wstring(new_document_counter_);
    add_document([&factory, &name] { return factory(name); });
}

document* multi_document_manager::insert_document(std::unique_ptr<document> owned, std::filesystem::path opened_path)
{
    document* doc = owned.get();
    documents_.push_back(std::move(owned));

    auto entry = std::make_unique<document_entry>();
    entry->opened_path = std::move(opened_path);
    entry->autosave_started_connection = doc->autosave_started.connect([this, doc] { on_autosave_started(doc); });
    entry->autosave_finished_connection =
        doc->autosave_finished.connect([this, doc](const std::wstring& error) { on_autosave_finished(doc, error); });
    entry->modified_connection = doc->modified_changed.connect([this, doc](bool modified) {
        if (document_entry* changed = find_entry(doc); changed && modified)
            changed->changes_let_go = false;
    });
    loadable_document* loadable = loadable_of(doc);
    if (loadable && !loadable->get_loaded_document())
        entry->loaded_connection =
            loadable->loaded.connect([this, doc](document* loaded) { on_document_loaded(doc, loaded); });
    entries_.emplace(doc, std::move(entry));
    watch_edits(doc);

    add_recent_file_of(content_of(doc));
    document_added(doc);
    set_selected_document(doc);
    return doc;
}

multi_document_manager::document_entry* multi_document_manager::find_entry(const document* doc) const
{
    const auto it = entries_.find(doc);
    return it == entries_.end() ? nullptr : it->second.get();
}

multi_document_manager::document_ref multi_document_manager::ref_of(document* doc) const
{
    const document_entry* entry = find_entry(doc);
    // An expired watcher for a document that is not open.
    static const liveness_token::watcher closed = [] {
        liveness_token gone;
        return gone.watch();
    }();
    return {doc, entry ? entry->open.watch() : closed};
}

void multi_document_manager::set_selected_document(document* doc)
{
    if (doc == selected_ || (doc && !find_entry(doc)))
        return;
    before_document_selected();
    selected_ = doc;
    modified_connection_.disconnect();
    connect_modified(doc);
    after_document_selected();
}

void multi_document_manager::connect_modified(document* doc)
{
    if (doc)
        modified_connection_ =
            doc->modified_changed.connect([this](bool modified) { selected_document_modified_changed(modified); });
}

void multi_document_manager::watch_edits(document* doc)
{
    document_entry* entry = find_entry(doc);
    auto* text = content_as<ai_text_document>(doc);
    if (!entry || !text)
        return;
    // The entry goes before the document, and its connections with it.
    auto& model = text->get_text_document().model;
    const auto count = [entry](const tmvc::range&) { ++entry->edits; };
    entry->inserted_connection = model.inserted.connect(count);
    entry->erased_connection = model.erased.connect(count);
    entry->replaced_connection = model.replaced.connect(count);
}

std::uint64_t multi_document_manager::edits_of(const document* doc) const
{
    const document_entry* entry = find_entry(doc);
    return entry ? entry->edits : 0;
}

document* multi_document_manager::holder_in_place(const found_holder& holder, bool same_file) const
{
    document* open = holder.ref.get();
    const auto* file = content_as<file_document>(open);
    if (!file || file->get_path() != holder.path || (same_file && !file->get_identity().same_file(holder.identity)))
        return nullptr;
    return open;
}

document* multi_document_manager::find_document(const std::filesystem::path& path) const
{
    if (path.empty())
        return nullptr;
    for (const auto& doc : documents_) {
        if (const auto* file = content_as<file_document>(doc.get())) {
            if (file->get_path() == path)
                return doc.get();
            continue;
        }
        const loadable_document* loadable = loadable_of(doc.get());
        const document_entry* entry = find_entry(doc.get());
        if (loadable && !loadable->get_loaded_document() && loadable->get_load_error().empty() && entry
            && entry->opened_path == path)
            return doc.get();
    }
    return nullptr;
}

std::vector<multi_document_manager::found_holder> multi_document_manager::find_possible_holders(
    const document* except, const platform::file_identity& opened) const
{
    std::vector<found_holder> candidates;
    for (const auto& other : documents_) {
        const auto* file = content_as<file_document>(other.get());
        if (other.get() != except && file && !file->get_path().empty() && file->get_identity().same_file(opened))
            candidates.push_back({ref_of(other.get()), file->get_path(), file->get_identity(), edits_of(other.get())});
    }
    return candidates;
}

async::async_operation_handle<async::abstract_async_operation> multi_document_manager::find_holders(
    std::vector<found_holder> candidates, platform::file_identity opened, holders_found found)
{
    struct known_file {
        QString path;
        platform::file_identity identity;
    };
    // Taken here: the look runs on a thread of its own, which touches no document.
    auto known = std::make_shared<std::vector<known_file>>();
    for (const found_holder& candidate : candidates)
        known->push_back({utf::path_to_qstring(candidate.path), candidate.identity});
    auto holds = std::make_shared<std::vector<char>>(known->size(), 0);
    return queue_.post_background(
        [known, holds, opened = std::move(opened), before = before_holder_lookup_](const std::atomic<bool>& stop) {
            if (before)
                before();
            for (std::size_t i = 0; i < known->size() && !stop; ++i) {
                const known_file& file = (*known)[i];
                (*holds)[i] = !file.path.isEmpty() && file.identity.still_leads_to(file.path, opened);
            }
        },
        [this, alive = token_.watch(), candidates = std::move(candidates), holds, found = std::move(found)] {
            if (!alive.alive())
                return;
            // The answer is about the files the candidates held when the look
            // began: one saved elsewhere, or written anew, meanwhile holds
            // another now.
            auto holders = std::make_shared<std::vector<found_holder>>();
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if ((*holds)[i] && holder_in_place(candidates[i], true))
                    holders->push_back(candidates[i]);
            }
            found(std::move(holders));
        });
}

void multi_document_manager::on_document_loaded(document* doc, document* loaded)
{
    document_entry* entry = find_entry(doc);
    if (!entry)
        return;
    watch_edits(doc);
    // The file was opened under another name, through a link or a linked
    // folder while it is open already: its tab is the one to edit, since two
    // would each save over what the other saved. Where the other tabs' paths
    // lead now is looked at off the UI thread; the loading document is not
    // removed inside its own signal, which its removal would end under it.
    const auto* file = content_as<file_document>(loaded);
    std::vector<found_holder> candidates;
    if (file && file->get_identity().exists)
        candidates = find_possible_holders(doc, file->get_identity());
    if (candidates.empty()) {
        on_file_opened(doc, loaded);
        return;
    }
    entry->finding_holders = true;
    entry->duplicate_turn =
        find_holders(std::move(candidates), file->get_identity(),
                     [this, ref = ref_of(doc)](holder_list holders) { on_holders_found(ref, holders); });
}

void multi_document_manager::on_holders_found(const document_ref& ref, const holder_list& holders)
{
    document* opened_again = ref.get();
    if (!opened_again)
        return;
    // Let go before the entry that holds it goes with the document.
    find_entry(opened_again)->duplicate_turn.release();
    document* first = holders->empty() ? nullptr : holders->front().ref.get();
    if (!first) {
        settle_holders(opened_again, opened_again);
        on_file_opened(opened_again, content_of(opened_again));
        return;
    }
    if (opened_again->is_modified()) {
        // What was typed at the tab meanwhile goes into its text first,
        // which may close either tab.
        choosing_text_to_keep(opened_again);
        opened_again = ref.get();
        if (!opened_again || !is_finding_holders(opened_again))
            return;
        first = holder_in_place(holders->front(), false);
        if (!first) {
            settle_holders(opened_again, opened_again);
            on_file_opened(opened_again, content_of(opened_again));
            return;
        }
    }
    if (!opened_again->is_modified()) {
        settle_holders(opened_again, first);
        set_selected_document(first);
        do_remove_document(opened_again);
        return;
    }
    // Changed while the look ran (typed into, or edited by its assistant):
    // two tabs on the file would each save over the other, and closing either
    // loses a text, so the user says which one stays.
    get_ui().choose_text_to_keep(opened_again->get_name(), first->get_name(),
                                 [this, alive = token_.watch(), ref, holder = holders->front()](bool keep_opened) {
                                     if (alive.alive())
                                         keep_text(ref, holder, keep_opened);
                                 });
}

void multi_document_manager::keep_text(const document_ref& opened, const found_holder& holder, bool keep_opened)
{
    document* kept = opened.get();
    if (!kept)
        return;
    // A holder closed or saved elsewhere meanwhile leaves the file to this one.
    document* open = holder_in_place(holder, false);
    if (keep_opened || !open) {
        settle_holders(kept, kept);
        on_file_opened(kept, content_of(kept));
        if (open)
            close_document(open, false);
        return;
    }
    settle_holders(kept, open);
    set_selected_document(open);
    do_remove_document(kept);
}

void multi_document_manager::settle_holders(document* opened, document* kept)
{
    std::vector<done_callback> saves;
    if (document_entry* entry = find_entry(opened)) {
        entry->finding_holders = false;
        saves = std::exchange(entry->saves_after_holders, {});
    }
    const document_ref ref = ref_of(opened);
    holders_known(opened, kept);
    // The text that gives way is let go with its save; the one that stays
    // is saved as asked.
    for (done_callback& done : saves) {
        document* doc = ref.get();
        if (doc && doc == kept)
            save(doc, std::move(done));
        else
            report(done, false);
    }
}

bool multi_document_manager::is_finding_holders(const document* doc) const
{
    const document_entry* entry = find_entry(doc);
    return entry && entry->finding_holders;
}

void multi_document_manager::on_file_opened(document* doc, document* loaded)
{
    add_recent_file_of(loaded);
    tell_of_left_save_copies(doc, loaded);
}

void multi_document_manager::tell_of_left_save_copies(document* doc, const document* loaded)
{
    const auto* file = content_as<file_document>(loaded);
    document_entry* entry = find_entry(doc);
    if (!file || !entry || file->get_identity().resolved_path.isEmpty())
        return;
    // Finding the copies of this file under its other names looks up the file
    // of every copy, which may lie on a share that answers slowly or never:
    // that runs on a worker, and the user hears of the copies once it is
    // done, while the document is still open.
    auto copies = std::make_shared<std::vector<save_copy_folder::left_copy>>();
    auto look_up = [copies, resolved = file->get_identity().resolved_path](const std::atomic<bool>&) {
        *copies = save_copy_folder::left_for(resolved);
    };
    entry->copies_lookup = queue_.post_background(look_up, [this, doc, copies] {
        // Closing the document cancels the look-up with its entry.
        if (document_entry* open = find_entry(doc))
            open->copies_lookup.release();
        if (!copies->empty())
            get_ui().show_left_save_copies(*copies);
    });
}

void multi_document_manager::tell_of_left_save_copies()
{
    const std::vector<save_copy_folder::left_copy> copies = save_copy_folder::left();
    if (!copies.empty())
        get_ui().show_left_save_copies(copies);
}

bool multi_document_manager::is_cloud_document(const document* doc) const
{
    return content_as<cloud_document>(doc) != nullptr;
}

std::vector<document*> multi_document_manager::get_documents() const
{
    std::vector<document*> out;
    out.reserve(documents_.size());
    for (const auto& doc : documents_)
        out.push_back(doc.get());
    return out;
}

void multi_document_manager::do_remove_document(document* doc)
{
    const auto entry_it = entries_.find(doc);
    if (entry_it == entries_.end())
        return;

    std::erase_if(open_cloud_documents_, [doc](const auto& record) { return record.second == doc; });
    // Nothing that the document's operations said outlasts it.
    if (status_owner_ == doc)
        end_status(status_serial_);

    document* next = selected_;
    if (doc == selected_) {
        const auto it =
            std::find_if(documents_.begin(), documents_.end(), [doc](const auto& d) { return d.get() == doc; });
        if (std::next(it) != documents_.end())
            next = std::next(it)->get();
        else if (it != documents_.begin())
            next = std::prev(it)->get();
        else
            next = nullptr;
        before_document_selected();
    }

    // Taken out with the entry: they run once the document is gone, and find it gone.
    std::vector<std::function<void()>> waiting = std::move(entry_it->second->waiting);
    std::vector<done_callback> saves = std::move(entry_it->second->saves_after_holders);
    entries_.erase(doc);

    document_removed(doc);

    const auto it = std::find_if(documents_.begin(), documents_.end(), [doc](const auto& d) { return d.get() == doc; });
    std::unique_ptr<document> doomed = std::move(*it);
    documents_.erase(it);
    doomed.reset();

    selected_ = nullptr;
    modified_connection_.disconnect();
    if (next && find_entry(next)) {
        selected_ = next;
        connect_modified(next);
    }
    after_document_selected();

    for (const auto& action : waiting)
        action();
    // Saves that waited for the answer about its file's other tab: not done.
    for (const done_callback& done : saves)
        report(done, false);
}

void multi_document_manager::set_recent_files(std::vector<std::filesystem::path> paths)
{
    recent_files_.clear();
    for (auto& path : paths) {
        if (recent_files_.size() == max_recent_files)
            break;
        recent_files_.push_back(std::move(path));
    }
    recent_files_changed();
}

void multi_document_manager::add_recent_file(const std::filesystem::path& path)
{
    if (const auto it = std::find(recent_files_.begin(), recent_files_.end(), path); it != recent_files_.end())
        recent_files_.erase(it);
    recent_files_.push_front(path);
    while (recent_files_.size() > max_recent_files)
        recent_files_.pop_back();
    recent_files_changed();
}

void multi_document_manager::add_recent_file_of(document* doc)
{
    const auto* file = content_as<file_document>(doc);
    if (file && !file->get_path().empty())
        add_recent_file(file->get_path());
}

std::uint64_t multi_document_manager::show_status(const document* doc, const std::wstring& text)
{
    status_owner_ = doc;
    const std::uint64_t shown = ++status_serial_;
    status_message(text);
    return shown;
}

void multi_document_manager::show_temporary_status(const std::wstring& text)
{
    // It takes the place of the persistent text, which does not come back.
    status_owner_ = nullptr;
    ++status_serial_;
    temporary_status_message(text);
}

void multi_document_manager::end_status(std::uint64_t shown)
{
    if (shown != status_serial_)
        return;
    status_owner_ = nullptr;
    ++status_serial_;
    status_message(std::wstring());
}

void multi_document_manager::on_autosave_started(document* doc)
{
    find_entry(doc)->saving = true;
    show_status(doc, L"Autosaving " + doc->get_name() + L"...");
}

void multi_document_manager::on_autosave_finished(document* doc, const std::wstring& error)
{
    document_entry* entry = find_entry(doc);
    entry->saving = false;
    const auto* cloud = content_as<cloud_document>(doc);
    const cloud_document_list_item* item = cloud ? cloud->get_item() : nullptr;
    if (cloud && is_leaving_list(item, item ? item->id : std::wstring())) {
        // Deleted, or being deleted: whatever the save did, the document does
        // not stay, and neither does its "Autosaving" text.
        if (status_owner_ == doc)
            end_status(status_serial_);
    } else if (error.empty()) {
        show_temporary_status(saved_text(doc->get_name()));
    } else {
        show_status(doc, L"Autosaving " + doc->get_name() + L" failed: " + error);
    }
    run_waiting_later(doc);
}

void multi_document_manager::run_waiting_later(document* doc)
{
    // On the next turn: a waiting action may close the document, which must not
    // be destroyed inside its own signal.
    document_entry* entry = find_entry(doc);
    if (!entry->waiting.empty() && !entry->waiting_turn)
        entry->waiting_turn = queue_.post_action([this, ref = ref_of(doc)] { run_waiting(ref); });
}

void multi_document_manager::on_save_started(document* doc)
{
    // A cloud document's saves are uploads, which its entry follows otherwise.
    if (!is_cloud_document(doc) && find_entry(doc)->saves_running++ == 0)
        saving_changed(doc, true);
}

void multi_document_manager::on_save_ended(const document_ref& ref)
{
    document* doc = ref.get();
    if (!doc || is_cloud_document(doc) || --find_entry(doc)->saves_running > 0)
        return;
    saving_changed(doc, false);
    run_waiting_later(doc);
}

bool multi_document_manager::is_saving(const document_entry& entry) const
{
    return entry.saving || entry.saves_running > 0;
}

void multi_document_manager::wait_for_autosave(document* doc, std::function<void()> action)
{
    find_entry(doc)->waiting.push_back(std::move(action));
}

void multi_document_manager::run_waiting(const document_ref& ref)
{
    document* doc = ref.get();
    if (!doc)
        return;
    document_entry* entry = find_entry(doc);
    entry->waiting_turn.release();
    // Another save has started since: they wait for that one.
    if (is_saving(*entry))
        return;
    const std::vector<std::function<void()>> waiting = std::move(entry->waiting);
    entry->waiting.clear();
    for (const auto& action : waiting)
        action();
}

void multi_document_manager::on_item_removed(cloud_document_list_item* item)
{
    // The item's address dies with it and may be reused by a later item.
    const auto it = open_cloud_documents_.find(item);
    if (it == open_cloud_documents_.end())
        return;
    document* doc = it->second;
    open_cloud_documents_.erase(it);
    const document_entry* entry = find_entry(doc);
    if (!entry)
        return;
    if (entry->saving)
        wait_for_autosave(doc, [this, ref = ref_of(doc)] {
            if (document* open = ref.get())
                do_remove_document(open);
        });
    else
        do_remove_document(doc);
}

bool multi_document_manager::is_open_with_changes(const cloud_document_list_item* item) const
{
    const auto it = open_cloud_documents_.find(item);
    return it != open_cloud_documents_.end() && it->second->is_modified();
}

file_document* multi_document_manager::get_file_target(document* doc) const
{
    return content_as<file_document>(doc);
}

void multi_document_manager::save(document* doc, done_callback done)
{
    document_entry* entry = find_entry(doc);
    if (!entry) {
        report(done, false);
        return;
    }
    // While it is not known whether this tab or another one on its file
    // stays, a save of it would write a text the user may still let go
    // over the file the other tab holds.
    if (entry->finding_holders) {
        entry->saves_after_holders.push_back(std::move(done));
        return;
    }
    if (const file_document* file = get_file_target(doc); file && file->get_path().empty()) {
        save_as(doc, std::move(done));
        return;
    }
    const std::wstring name = doc->get_name();
    // The document's item, looked at again when the save has completed: the
    // document may be closed by then.
    const auto* cloud = content_as<cloud_document>(doc);
    const cloud_document_list_item* item = cloud ? cloud->get_item() : nullptr;
    std::wstring item_id = item ? item->id : std::wstring();
    const std::uint64_t shown = show_status(doc, saving_text(name));
    on_save_started(doc);
    doc->save([this, alive = token_.watch(), ref = ref_of(doc), name, shown, cloud = cloud != nullptr, item,
               item_id = std::move(item_id), done = std::move(done)](const async::async_result<bool>& result) {
           if (!alive.alive())
               return;
           on_save_ended(ref);
           if (report_save_failure(result, shown, ref, done))
               return;
           const document* saved = ref.get();
           if (cloud && is_leaving_list(item, item_id))
               end_status(shown);
           else
               show_temporary_status(saved_text(saved ? saved->get_name() : name));
           report(done, true);
       })
        .release();
}

bool multi_document_manager::is_leaving_list(const cloud_document_list_item* item, const std::wstring& id) const
{
    const cloud_document_list& list = get_cloud_document_list();
    return !item || !list.contains(item, id) || list.is_being_deleted(item) || is_removal_asked(id);
}

bool multi_document_manager::report_save_failure(const async::async_result<bool>& result, std::uint64_t shown,
                                                 const document_ref& ref, const done_callback& done)
{
    if (result.value && *result.value)
        return false;
    end_status(shown);
    // A document closed while its save ran has no tab left to tell of it.
    if (!result.value && ref.get())
        get_ui().show_save_document_error(result.error);
    report(done, false);
    return true;
}

void multi_document_manager::save_as(document* doc, done_callback done)
{
    if (!find_entry(doc) || !get_file_target(doc)) {
        report(done, false);
        return;
    }
    get_ui().select_save_path(
        doc->get_name(),
        [this, alive = token_.watch(), ref = ref_of(doc), done = std::move(done)](const std::filesystem::path& path) {
            if (!alive.alive())
                return;
            document* doc = ref.get();
            if (path.empty() || !doc || !get_file_target(doc)) {
                report(done, false);
                return;
            }
            make_way_for(
                path, doc,
                [this, ref, path, done](holder_list holders) { write_as(ref, path, std::move(holders), done); },
                [done] { report(done, false); });
        });
}

void multi_document_manager::write_as(const document_ref& ref, const std::filesystem::path& path, holder_list holders,
                                      done_callback done)
{
    document* doc = ref.get();
    file_document* target = doc ? get_file_target(doc) : nullptr;
    if (!target) {
        report(done, false);
        return;
    }
    const std::wstring name = doc->get_name();
    const std::uint64_t shown = show_status(doc, saving_text(name));
    on_save_started(doc);
    target
        ->save_as(path,
                  [this, alive = token_.watch(), ref, name, path, shown, holders = std::move(holders),
                   done = std::move(done)](const async::async_result<bool>& result) {
                      if (!alive.alive())
                          return;
                      on_save_ended(ref);
                      if (report_save_failure(result, shown, ref, done))
                          return;
                      const document* saved = ref.get();
                      show_temporary_status(saved_text(saved ? saved->get_name() : name));
                      add_recent_file(path);
                      // Saved, whatever the user then says of a holder asked again.
                      close_holders(holders, 0, [done] { report(done, true); });
                  })
        .release();
}

void multi_document_manager::make_way_for(const std::filesystem::path& path, const document* writer,
                                          holders_found go_on, std::function<void()> stopped)
{
    // Read where the file is about to be written anyway.
    const platform::file_identity target = platform::file_identity::of(utf::path_to_qstring(path));
    std::vector<found_holder> candidates = find_possible_holders(writer, target);
    if (candidates.empty()) {
        go_on(std::make_shared<std::vector<found_holder>>());
        return;
    }
    // Let go: it ends with the turn that answers it, and finds the manager gone if it is.
    find_holders(std::move(candidates), target,
                 [this, go_on = std::move(go_on), stopped = std::move(stopped)](holder_list holders) {
                     ask_about_holders(std::move(holders), 0, go_on, stopped);
                 })
        .release();
}

void multi_document_manager::ask_about_holders(holder_list holders, std::size_t index, holders_found go_on,
                                               std::function<void()> stopped)
{
    for (; index < holders->size(); ++index) {
        found_holder& holder = (*holders)[index];
        document* asked = holder_in_place(holder, false);
        if (!asked)
            continue;
        // A save of the holder still writing is waited for, as closing it
        // waits: it would land over this write. What it writes is not asked
        // about then, only what changed since.
        if (is_saving(*find_entry(asked))) {
            progress_started(saving_text(asked->get_name()));
            wait_for_autosave(asked, [this, holders, index, go_on, stopped] {
                progress_finished();
                ask_about_holders(holders, index, go_on, stopped);
            });
            return;
        }
        if (!asked->is_modified())
            continue;
        // The answer covers the text as it is when asked: a later edit is asked about again.
        holder.edits = edits_of(asked);
        get_ui().confirm_close_document(
            asked->get_name(), [this, alive = token_.watch(), holders, index, go_on, stopped](close_action answer) {
                if (!alive.alive())
                    return;
                document* open = holder_in_place((*holders)[index], false);
                if (answer == close_action::cancel) {
                    stopped();
                } else if (answer == close_action::discard || !open) {
                    ask_about_holders(holders, index + 1, go_on, stopped);
                } else {
                    progress_started(saving_text(open->get_name()));
                    save(open, [this, holders, index, go_on, stopped](bool saved) {
                        progress_finished();
                        if (saved)
                            ask_about_holders(holders, index + 1, go_on, stopped);
                        else
                            stopped();
                    });
                }
            });
        return;
    }
    go_on(std::move(holders));
}

void multi_document_manager::close_holders(holder_list holders, std::size_t index, std::function<void()> then)
{
    for (; index < holders->size(); ++index) {
        const found_holder& holder = (*holders)[index];
        // Closed, or saved elsewhere meanwhile: it holds another file now.
        document* open = holder_in_place(holder, false);
        if (!open)
            continue;
        // Saved again since it was asked about: it goes once that save has
        // ended, which is then the last word on the file.
        if (is_saving(*find_entry(open))) {
            progress_started(saving_text(open->get_name()));
            wait_for_autosave(open, [this, holders, index, then] {
                progress_finished();
                close_holders(holders, index, then);
            });
            return;
        }
        if (open->is_modified() && edits_of(open) != holder.edits) {
            get_ui().confirm_close_written_over(
                open->get_name(), [this, alive = token_.watch(), holders, index, then](bool close) {
                    if (!alive.alive())
                        return;
                    if (document* still_open = holder_in_place((*holders)[index], false); still_open && close)
                        do_remove_document(still_open);
                    close_holders(holders, index + 1, then);
                });
            return;
        }
        do_remove_document(open);
    }
    if (then)
        then();
}

void multi_document_manager::write_downloaded_file(const std::filesystem::path& path,
                                                   const document_manager_ui::file_write& write)
{
    make_way_for(
        path, nullptr,
        [this, path, write](holder_list holders) {
            // Counted from here: the program's exit waits until the file is
            // written, as it waits for a document's save.
            downloads_writing_.push_back(path);
            write([this, path, alive = token_.watch(), holders = std::move(holders)](bool written) mutable {
                if (!alive.alive())
                    return;
                if (written)
                    close_holders(std::move(holders), 0, [this, path] { on_download_written(path, true); });
                else
                    on_download_written(path, false);
            });
        },
        [] {});
}

void multi_document_manager::on_download_written(const std::filesystem::path& path, bool written)
{
    downloads_writing_.erase(std::find(downloads_writing_.begin(), downloads_writing_.end(), path));
    download_failed_ = download_failed_ || !written;
    if (!downloads_writing_.empty())
        return;
    const bool all_written = !std::exchange(download_failed_, false);
    const std::vector<done_callback> waiting = std::move(waiting_for_downloads_);
    waiting_for_downloads_.clear();
    for (const auto& action : waiting)
        action(all_written);
}

void multi_document_manager::save_all(done_callback done)
{
    // An answer of an earlier save_all does not cover changes made since.
    for (const auto& entry : entries_)
        entry.second->changes_let_go = false;
    save_remaining(std::move(done));
}

bool multi_document_manager::needs_saving(const document* doc) const
{
    const document_entry* entry = find_entry(doc);
    if (!entry)
        return false;
    if (is_cloud_document(doc))
        return doc->is_modified() || entry->saving;
    // A save still writing is waited for before the program goes.
    return (doc->is_modified() && !entry->changes_let_go) || entry->saves_running > 0;
}

bool multi_document_manager::has_changes_to_save() const
{
    return !downloads_writing_.empty() || std::any_of(documents_.begin(), documents_.end(), [this](const auto& doc) {
        return needs_saving(doc.get());
    });
}

void multi_document_manager::save_remaining(done_callback done)
{
    // Rounds until one ends with nothing changed while it ran. The look that
    // ends them and the caller's completion run on one turn, so nothing can
    // change in between.
    save_all_round([this, done = std::move(done)](bool saved) {
        if (saved && has_changes_to_save())
            save_remaining(done);
        else
            report(done, saved);
    });
}

void multi_document_manager::save_all_round(done_callback done)
{
    // A local save still writing is waited for first: the document is then
    // asked about only if it changed since, and no save is cut short.
    for (const auto& owned : documents_) {
        document* doc = owned.get();
        if (is_cloud_document(doc) || find_entry(doc)->saves_running == 0)
            continue;
        progress_started(saving_text(doc->get_name()));
        wait_for_autosave(doc, [this, done = std::move(done)] {
            progress_finished();
            save_all_round(done);
        });
        return;
    }
    // So is a download's write: the user chose where it goes, and it would
    // be lost without a word. One that fails is told, and stops the round as
    // a failed save does: the window stays, with the error on it.
    if (!downloads_writing_.empty()) {
        progress_started(saving_text(path_to_wide(downloads_writing_.front().filename())));
        waiting_for_downloads_.push_back([this, done = std::move(done)](bool all_written) {
            progress_finished();
            if (all_written)
                save_all_round(done);
            else
                report(done, false);
        });
        return;
    }
    auto local = std::make_shared<std::vector<document_ref>>();
    auto cloud = std::make_shared<std::vector<document_ref>>();
    for (const auto& owned : documents_) {
        document* doc = owned.get();
        if (!needs_saving(doc))
            continue;
        (is_cloud_document(doc) ? cloud : local)->push_back(ref_of(doc));
    }
    if (local->empty()) {
        finish_save_all(cloud, false, std::move(done));
        return;
    }
    get_ui().confirm_save_all_on_exit(
        static_cast<int>(local->size()),
        [this, alive = token_.watch(), local, cloud, done = std::move(done)](close_action answer) {
            if (!alive.alive())
                return;
            switch (answer) {
            case close_action::save:
                progress_started(saving_all_text);
                save_modified_sequential(local, 0, [this, cloud, done](bool saved) {
                    if (saved) {
                        finish_save_all(cloud, true, done);
                    } else {
                        progress_finished();
                        report(done, false);
                    }
                });
                break;
            case close_action::discard:
                for (const document_ref& ref : *local) {
                    if (document* open = ref.get())
                        find_entry(open)->changes_let_go = true;
                }
                finish_save_all(cloud, false, done);
                break;
            case close_action::cancel:
                report(done, false);
                break;
            }
        });
}

void multi_document_manager::finish_save_all(ref_list cloud, bool progress_shown, done_callback done)
{
    if (cloud->empty()) {
        if (progress_shown)
            progress_finished();
        report(done, true);
        return;
    }
    if (!progress_shown)
        progress_started(saving_all_text);
    save_cloud_docs_sequential(std::move(cloud), 0, true, std::move(done));
}

void multi_document_manager::save_modified_sequential(ref_list docs, std::size_t index, done_callback done)
{
    for (; index < docs->size(); ++index) {
        document* doc = (*docs)[index].get();
        // Closed meanwhile, or saved by other means: nothing left to save.
        if (!doc || !doc->is_modified())
            continue;
        save(doc, [this, docs, index, done](bool saved) {
            if (saved)
                save_modified_sequential(docs, index + 1, done);
            else
                report(done, false);
        });
        return;
    }
    report(done, true);
}

void multi_document_manager::save_cloud_docs_sequential(ref_list docs, std::size_t index, bool all_saved,
                                                        done_callback done)
{
    for (; index < docs->size(); ++index) {
        document* doc = (*docs)[index].get();
        if (!doc)
            continue;
        if (find_entry(doc)->saving) {
            // Looked at again once the automatic save has finished: a failed one
            // leaves the document modified.
            wait_for_autosave(doc, [this, docs, index, all_saved, done] {
                save_cloud_docs_sequential(docs, index, all_saved, done);
            });
            return;
        }
        if (!doc->is_modified())
            continue;
        doc->save(
               [this, alive = token_.watch(), docs, index, all_saved, done](const async::async_result<bool>& result) {
                   if (!alive.alive())
                       return;
                   if (result.value && *result.value) {
                       // Looked at again: a change made during the upload is not in it.
                       save_cloud_docs_sequential(docs, index, all_saved, done);
                       return;
                   }
                   document* open = (*docs)[index].get();
                   if (!open) {
                       // Closed meanwhile: nothing of it is left to save.
                       save_cloud_docs_sequential(docs, index + 1, all_saved, done);
                       return;
                   }
                   if (result.value) {
                       save_cloud_docs_sequential(docs, index + 1, false, done);
                       return;
                   }
                   ask_after_failed_cloud_save(docs, index, all_saved, done, result.error);
               })
            .release();
        return;
    }
    progress_finished();
    report(done, all_saved);
}

void multi_document_manager::ask_after_failed_cloud_save(ref_list docs, std::size_t index, bool all_saved,
                                                         done_callback done, const std::wstring& error)
{
    // The box takes the place of the progress while the user decides.
    progress_finished();
    get_ui().confirm_failed_save((*docs)[index].get()->get_name(), error,
                                 [this, alive = token_.watch(), docs, index, all_saved, done](close_action answer) {
                                     if (!alive.alive())
                                         return;
                                     if (answer == close_action::cancel) {
                                         report(done, false);
                                         return;
                                     }
                                     progress_started(saving_all_text);
                                     if (answer == close_action::save) {
                                         save_cloud_docs_sequential(docs, index, all_saved, done);
                                         return;
                                     }
                                     if (document* open = (*docs)[index].get())
                                         do_remove_document(open);
                                     save_cloud_docs_sequential(docs, index + 1, all_saved, done);
                                 });
}

void multi_document_manager::close_document(document* doc, bool force)
{
    document_entry* entry = find_entry(doc);
    if (!entry)
        return;
    if (is_saving(*entry)) {
        progress_started(saving_text(doc->get_name()));
        wait_for_autosave(doc, [this, ref = ref_of(doc), force] {
            progress_finished();
            if (document* open = ref.get())
                close_document(open, force);
        });
        return;
    }
    if (is_cloud_document(doc))
        close_cloud_document(doc, force);
    else
        close_local_document(doc, force);
}

void multi_document_manager::close_cloud_document(document* doc, bool force)
{
    if (force || !doc->is_modified()) {
        do_remove_document(doc);
        return;
    }
    progress_started(saving_text(doc->get_name()));
    doc->save([this, alive = token_.watch(), ref = ref_of(doc), force](const async::async_result<bool>& result) {
           if (!alive.alive())
               return;
           progress_finished();
           document* open = ref.get();
           if (!open)
               return;
           if (!result.value) {
               // Closing would lose the changes; the user decides.
               get_ui().confirm_failed_save(open->get_name(), result.error, [this, ref, force](close_action answer) {
                   document* still_open = ref.get();
                   if (!still_open)
                       return;
                   if (answer == close_action::save)
                       close_document(still_open, force);
                   else if (answer == close_action::discard)
                       do_remove_document(still_open);
               });
               return;
           }
           // Looked at again: closes it unless it changed during the upload.
           if (*result.value)
               close_document(open, force);
       })
        .release();
}

void multi_document_manager::close_local_document(document* doc, bool force)
{
    if (force || !doc->is_modified()) {
        do_remove_document(doc);
        return;
    }
    get_ui().confirm_close_document(doc->get_name(), [this, ref = ref_of(doc), force](close_action answer) {
        document* open = ref.get();
        if (!open)
            return;
        switch (answer) {
        case close_action::save:
            progress_started(saving_text(open->get_name()));
            save(open, [this, ref, force](bool saved) {
                progress_finished();
                if (document* still_open = ref.get(); still_open && saved)
                    close_document(still_open, force);
            });
            break;
        case close_action::discard:
            do_remove_document(open);
            break;
        case close_action::cancel:
            break;
        }
    });
}

void multi_document_manager::close_all(done_callback done)
{
    save_all([this, alive = token_.watch(), done = std::move(done)](bool saved) {
        if (!alive.alive())
            return;
        if (saved) {
            std::vector<document_ref> docs;
            for (const auto& doc : documents_)
                docs.push_back(ref_of(doc.get()));
            for (const auto& ref : docs) {
                if (document* open = ref.get())
                    close_document(open, true);
            }
        }
        report(done, saved);
    });
}

} // namespace quobit
