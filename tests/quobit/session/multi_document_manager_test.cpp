/*
 * These tests drive one manager through adding, opening, selecting, closing and deleting
 * documents, and compare what it announces with an exact ordered log. A test brings the manager
 * into a starting state, empties the log with `take_log()`, acts, and compares the new entries, so
 * a missing, extra or misplaced signal fails it. Loads, saves and deletions stay pending until the
 * test answers them through `finish()`, `fail()`, `docs` or `storage`, and work put off to a later
 * turn runs only when the test runs `queue`. `make_manager()` has to come first in each test.
 */
#include "manager_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using session_test::log_type;
using session_test::name_of;
template <class T>
using result = quobit::async::async_result<T>;

class multi_document_manager_test : public session_test::manager_fixture {
protected:
    // Keeps the manager's own order, so comparing the result checks the order and number of the
    // open documents as well as their names.
    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> out;
        for (const quobit::document* doc : manager->get_documents())
            out.push_back(doc->get_name());
        return out;
    }

    // Paths come back as written, not normalised, so a test sees the spelling that the manager
    // stored.
    std::vector<std::string> recent() const
    {
        std::vector<std::string> out;
        for (const auto& path : manager->get_recent_files())
            out.push_back(path.string());
        return out;
    }

    void delete_through_list(std::size_t index)
    {
        list->delete_document(item(index), {}).release();
        // The deletion just asked for is the newest recorded call: with three calls recorded, its
        // index is 2. `delete_document()` must have recorded it by now, since with no calls at all
        // the subtraction would wrap around.
        storage.answer(storage.calls().size() - 1, result<bool>{{}, true});
    }
};

TEST_F(multi_document_manager_test, untitled_numbers_are_never_reused_within_one_manager)
{
    make_manager();
    add_untitled();
    auto* second = add_untitled();
    add_untitled();
    manager->close_document(second, false);
    // The three documents took the numbers 1 to 3 and number 2 was closed. The next one gets 4, so
    // the gap stays and the list reads 1, 3, 4.
    add_untitled();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Untitled-1", L"Untitled-3", L"Untitled-4"}));

    // The count belongs to the manager, not the process: a new manager starts at 1 again.
    manager.reset();
    make_manager();
    add_untitled();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Untitled-1"}));
}

TEST_F(multi_document_manager_test, an_added_document_is_announced_then_selected)
{
    make_manager();
    add_file("a.txt");
    // The recent files change before the document is announced, and the selection moves only after
    // that. The untitled document below has no path, so its log starts at "added".
    EXPECT_EQ(take_log(), (log_type{L"recent", L"added a.txt", L"before", L"loaded_changed a.txt", L"after a.txt"}));
    auto* untitled = add_untitled();
    EXPECT_EQ(take_log(),
              (log_type{L"added Untitled-1", L"before", L"loaded_changed Untitled-1", L"after Untitled-1"}));
    EXPECT_EQ(manager->get_selected_document(), untitled);
}

TEST_F(multi_document_manager_test, selection_signals)
{
    make_manager();
    auto* a = add_file("a.txt");
    auto* b = add_file("b.txt");
    take_log();

    // Adding a document selects it, so `b` is already selected here.
    manager->set_selected_document(b);
    EXPECT_TRUE(take_log().empty()) << "the selected document again";

    // Null is a valid selection: it is announced in the same three steps, with no document in
    // them.
    manager->set_selected_document(nullptr);
    EXPECT_EQ(take_log(), (log_type{L"before", L"loaded_changed (none)", L"after (none)"}));
    EXPECT_FALSE(manager->is_selected_document_modified());

    // Lives on the stack and is never handed to the manager, which must not keep a pointer to it:
    // it is gone when the test body ends.
    support::scripted_file_document stranger(docs, "c.txt", L"");
    manager->set_selected_document(&stranger);
    EXPECT_TRUE(take_log().empty()) << "a document that is not open";

    manager->set_selected_document(a);
    take_log();
    // Both documents change, but the log gets one entry, for `a`, the selected one. The 1 is the
    // new modified state.
    a->set_modified(true);
    b->set_modified(true);
    EXPECT_EQ(take_log(), (log_type{L"modified_changed 1"})) << "only the selected document's state is forwarded";
    EXPECT_TRUE(manager->is_selected_document_modified());
}

TEST_F(multi_document_manager_test, removing_a_document_moves_the_selection)
{
    // `selected` and `removed` are indexes into the documents in the order they were added, and
    // document i is named "i.txt".
    struct row {
        const char* what;
        std::size_t count;
        std::size_t selected;
        std::size_t removed;
        log_type expected;
    };
    // The next document takes over the selection, the previous one if the last was removed, and
    // none if nothing is left: removing 1 of 0, 1, 2 selects 2, removing 2 selects 1. When the
    // removed document was not selected there is no "before", yet "loaded_changed" and "after"
    // still come, for the document that stays selected.
    const std::vector<row> rows{
        {"selected middle",
         3,
         1,
         1,
         {L"before", L"removed 1.txt", L"destroyed 1.txt", L"loaded_changed 2.txt", L"after 2.txt"}},
        {"selected last",
         3,
         2,
         2,
         {L"before", L"removed 2.txt", L"destroyed 2.txt", L"loaded_changed 1.txt", L"after 1.txt"}},
        {"selected first",
         3,
         0,
         0,
         {L"before", L"removed 0.txt", L"destroyed 0.txt", L"loaded_changed 1.txt", L"after 1.txt"}},
        {"the only one",
         1,
         0,
         0,
         {L"before", L"removed 0.txt", L"destroyed 0.txt", L"loaded_changed (none)", L"after (none)"}},
        {"not selected", 3, 0, 2, {L"removed 2.txt", L"destroyed 2.txt", L"loaded_changed 0.txt", L"after 0.txt"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row needs an empty manager. The entries that tearing down the old one logs are
        // dropped with the rest of the setup by `take_log()` below.
        manager.reset();
        make_manager();
        std::vector<quobit::document*> added;
        for (std::size_t i = 0; i < r.count; ++i)
            added.push_back(add_file(std::to_string(i) + ".txt"));
        manager->set_selected_document(added[r.selected]);
        take_log();
        // "removed" is logged before "destroyed", so listeners hear of the removal while the
        // document still exists. After this call the pointer in `added` dangles.
        manager->do_remove_document(added[r.removed]);
        EXPECT_EQ(take_log(), r.expected);
        EXPECT_EQ(manager->get_documents().size(), r.count - 1);
    }
}

TEST_F(multi_document_manager_test, a_removed_document_no_longer_reports_its_modified_state)
{
    make_manager();
    add_file("a.txt");
    auto* b = add_file("b.txt");
    manager->set_selected_document(b);
    manager->do_remove_document(b);
    // Fetched through the selection, which shows that it moved to the remaining document when `b`
    // went.
    auto* a = dynamic_cast<support::scripted_file_document*>(manager->get_selected_document());
    ASSERT_NE(a, nullptr);
    take_log();
    a->set_modified(true);
    // Exactly one entry: the manager now listens to `a`, though it was not selected when `b` was
    // removed.
    EXPECT_EQ(take_log(), (log_type{L"modified_changed 1"}));
}

TEST_F(multi_document_manager_test, an_item_opened_twice_is_one_document)
{
    make_manager();
    auto* notes = open_cloud(0);
    // Moves the selection off the first document, so that opening its item again has a visible
    // effect.
    open_cloud(1);
    take_log();
    manager->open_cloud_document(item(0));
    // No "added" entry: the second opening only selects the document that is there.
    EXPECT_EQ(take_log(), (log_type{L"before", L"loaded_changed Notes", L"after Notes"}));
    EXPECT_EQ(manager->get_selected_document(), notes);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Notes", L"Plans"}));
}

TEST_F(multi_document_manager_test, a_closed_cloud_document_opens_again_as_a_new_document)
{
    make_manager();
    // The first document's pointer is not kept for comparison: it is destroyed, and a new document
    // could get the same address. The list holding just `again` is the proof.
    manager->close_document(open_cloud(0), false);
    auto* again = open_cloud(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(manager->get_documents(), (std::vector<quobit::document*>{again}));
}

TEST_F(multi_document_manager_test, recent_files_keep_the_last_ten_newest_first)
{
    make_manager();
    // Eleven files for ten places: f0, the oldest, drops out.
    for (int i = 0; i < 11; ++i)
        add_file("f" + std::to_string(i) + ".txt");
    EXPECT_EQ(recent(),
              (std::vector<std::string>{"f10.txt", "f9.txt", "f8.txt", "f7.txt", "f6.txt", "f5.txt", "f4.txt", "f3.txt",
                                        "f2.txt", "f1.txt"}));
    // A file already listed moves to the front and is not entered twice, so the list stays at ten
    // and f1 is not pushed out.
    add_file("f5.txt");
    EXPECT_EQ(recent(),
              (std::vector<std::string>{"f5.txt", "f10.txt", "f9.txt", "f8.txt", "f7.txt", "f6.txt", "f4.txt", "f3.txt",
                                        "f2.txt", "f1.txt"}));
}

TEST_F(multi_document_manager_test, set_recent_files_keeps_the_first_ten_as_given)
{
    make_manager();
    // Twelve paths in all. The first ten stay, so p8 and p9 are cut, and the repeated "same" is
    // kept twice, unlike a file added again.
    std::vector<std::filesystem::path> paths{"same", "same"};
    for (int i = 0; i < 10; ++i)
        paths.emplace_back("p" + std::to_string(i));
    take_log();
    manager->set_recent_files(paths);
    // One signal for the whole list, not one for each path.
    EXPECT_EQ(take_log(), (log_type{L"recent"}));
    EXPECT_EQ(recent(), (std::vector<std::string>{"same", "same", "p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
}

TEST_F(multi_document_manager_test, only_local_files_with_a_path_enter_the_recent_files)
{
    make_manager();
    add_untitled();
    open_cloud(0);
    EXPECT_TRUE(recent().empty());

    auto* loading = new support::scripted_loadable_document(docs, L"later.txt", queue);
    // The lambda passes ownership to the manager, and the raw pointer stays for scripting the
    // load. The factory may run only once, or two owners would delete one object.
    manager->add_document([&] { return std::unique_ptr<quobit::document>(loading); });
    EXPECT_TRUE(recent().empty()) << "not before it has loaded";
    // The entry is made inside `finish()`, with no turn of the queue, and takes the path of the
    // loaded document, not the name shown while loading.
    loading->finish(std::make_unique<support::scripted_file_document>(docs, "dir/later.txt", L""));
    EXPECT_EQ(recent(), (std::vector<std::string>{"dir/later.txt"}));

    auto* loaded = new support::scripted_loadable_document(docs, L"ready.txt", queue);
    // Finished before it is added, so no later load signal can enter it: the manager has to look
    // at its state when adding it.
    loaded->finish(std::make_unique<support::scripted_file_document>(docs, "ready.txt", L""));
    manager->add_document([&] { return std::unique_ptr<quobit::document>(loaded); });
    EXPECT_EQ(recent(), (std::vector<std::string>{"ready.txt", "dir/later.txt"}));

    auto* failing = new support::scripted_loadable_document(docs, L"bad.txt", queue);
    manager->add_document([&] { return std::unique_ptr<quobit::document>(failing); });
    failing->fail(L"Can't open file");
    EXPECT_EQ(recent().size(), 2u) << "a document that failed to load";
}

TEST_F(multi_document_manager_test, find_document_matches_exact_paths_of_loaded_files)
{
    make_manager();
    auto* a = add_file("dir/a.txt");
    add_untitled();
    auto* loading = new support::scripted_loadable_document(docs, L"b.txt", queue);
    manager->add_document([&] { return std::unique_ptr<quobit::document>(loading); });

    EXPECT_EQ(manager->find_document("dir/a.txt"), a);
    // Paths are compared as written: "dir/./a.txt" leads to the same file but does not match.
    EXPECT_EQ(manager->find_document("dir/./a.txt"), nullptr);
    EXPECT_EQ(manager->find_document(""), nullptr);
    EXPECT_EQ(manager->find_document("b.txt"), nullptr) << "still loading, added without a path";
    loading->finish(std::make_unique<support::scripted_file_document>(docs, "b.txt", L""));
    // The result is the loadable document that the manager owns, not the file document inside it.
    EXPECT_EQ(manager->find_document("b.txt"), loading);
}

TEST_F(multi_document_manager_test, opening_a_file_that_is_open_or_still_loading_selects_it_and_adds_nothing)
{
    make_manager();
    // Counts runs of the factory, which must not run when the file is already open or loading.
    int made = 0;
    // Opens `path` as a loadable document; the one made, or null when none was.
    const auto open = [&](const std::filesystem::path& path) {
        support::scripted_loadable_document* last = nullptr;
        manager->open_file(path, [&] {
            ++made;
            last = new support::scripted_loadable_document(docs, L"opened", queue);
            return std::unique_ptr<quobit::document>(last);
        });
        return last;
    };

    auto* loading = open("dir/b.txt");
    ASSERT_NE(loading, nullptr);
    // Takes the selection away from the loading document, so that opening its path again has to
    // bring it back.
    auto* untitled = add_untitled();
    // `open_file()` was given the path, so the document is found before it has loaded, unlike one
    // added through `add_document()`.
    EXPECT_EQ(manager->find_document("dir/b.txt"), loading) << "while it loads";
    EXPECT_EQ(manager->find_document("dir/./b.txt"), nullptr);
    EXPECT_EQ(manager->find_document(""), nullptr);

    EXPECT_EQ(open("dir/b.txt"), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(manager->get_documents().size(), 2u);
    EXPECT_EQ(manager->get_selected_document(), loading);
    EXPECT_TRUE(recent().empty()) << "not before it has loaded";

    loading->finish(std::make_unique<support::scripted_file_document>(docs, "dir/b.txt", L""));
    EXPECT_EQ(recent(), (std::vector<std::string>{"dir/b.txt"}));
    manager->set_selected_document(untitled);
    EXPECT_EQ(open("dir/b.txt"), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(manager->get_selected_document(), loading);
    EXPECT_EQ(recent(), (std::vector<std::string>{"dir/b.txt"}));

    // A failed load holds no file: opening it again tries afresh.
    auto* failing = open("c.txt");
    ASSERT_NE(failing, nullptr);
    failing->fail(L"Can't open file");
    EXPECT_EQ(manager->find_document("c.txt"), nullptr);
    auto* again = open("c.txt");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(manager->find_document("c.txt"), again);
    // The loaded file, the untitled document, the failed one and its second try: a failed document
    // stays open though its path no longer finds it.
    EXPECT_EQ(manager->get_documents().size(), 4u);

    // A closed document is no longer found.
    manager->close_document(again, true);
    EXPECT_EQ(manager->find_document("c.txt"), nullptr);
}

TEST_F(multi_document_manager_test, is_cloud_document_looks_into_loaded_documents)
{
    make_manager();
    auto* file = add_file("a.txt");
    auto* cloud = open_cloud(0);
    auto* loading = new support::scripted_loadable_document(docs, L"Plans", queue);
    manager->add_document([&] { return std::unique_ptr<quobit::document>(loading); });

    EXPECT_FALSE(manager->is_cloud_document(nullptr));
    EXPECT_FALSE(manager->is_cloud_document(file));
    EXPECT_TRUE(manager->is_cloud_document(cloud));
    // The answer comes from the document inside, so a loadable one counts as a cloud document only
    // once its content is there.
    EXPECT_FALSE(manager->is_cloud_document(loading));
    loading->finish(std::make_unique<support::scripted_cloud_document>(docs, *list, item(1)));
    EXPECT_TRUE(manager->is_cloud_document(loading));
}

TEST_F(multi_document_manager_test, automatic_saves_are_reported_with_their_outcome)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    take_log();
    notes->start_autosave();
    // Saves are answered by their place in the order they were asked for, and an answer does not
    // renumber them: the second save below is 1.
    docs.succeed(0);
    notes->set_modified(true);
    notes->start_autosave();
    // No "modified_changed 0" follows a failed save: the document stays modified.
    docs.fail(1, L"Document not found");
    EXPECT_EQ(take_log(),
              (log_type{L"status Autosaving Notes...", L"autosave Notes", L"modified_changed 0",
                        L"temporary Document Notes saved.", L"modified_changed 1", L"status Autosaving Notes...",
                        L"autosave Notes", L"status Autosaving Notes failed: Document not found"}));
}

TEST_F(multi_document_manager_test, a_deleted_item_closes_its_document)
{
    make_manager();
    open_cloud(0, true);
    open_cloud(1);
    take_log();
    delete_through_list(0);
    // There is no "before" because Plans was already selected when Notes went.
    EXPECT_EQ(take_log(),
              (log_type{L"cloud_selected Plans", L"removed Notes", L"destroyed Notes", L"loaded_changed Plans",
                        L"after Plans"}));
}

TEST_F(multi_document_manager_test, a_deleted_item_closes_its_document_after_its_automatic_save)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    notes->start_autosave();
    delete_through_list(0);
    // The item is gone, but its document stays open while its automatic save is under way.
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Notes"}));
    take_log();
    docs.fail(0, L"Document was removed");
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Notes"})) << "not inside the document's own signal";
    // The closing was put off to the queue: destroying the document inside its own signal would
    // free an object whose code is still running.
    queue.impl().run_pending();
    EXPECT_TRUE(names().empty());
    // A document the user deleted reports neither a save nor a failed one:
    // its autosave text goes, and nothing is said once it has gone.
    EXPECT_EQ(take_log(),
              (log_type{L"status ", L"before", L"removed Notes", L"destroyed Notes", L"loaded_changed (none)",
                        L"after (none)"}));
}

TEST_F(multi_document_manager_test, destroyed_with_documents_open_announces_nothing)
{
    make_manager();
    add_file("a.txt");
    auto* notes = open_cloud(0, true);
    notes->start_autosave();
    // The close waits for the running automatic save, so Notes is still alive here and is
    // destroyed only with the manager.
    manager->close_document(notes, false);
    take_log();
    manager.reset();
    EXPECT_EQ(take_log(), (log_type{L"destroyed a.txt", L"destroyed Notes"}));
    // The save's answer arrives after the manager and the document are gone. It must reach
    // neither, and nothing left in the queue may touch them.
    docs.succeed(0);
    queue.impl().run_pending();
    EXPECT_TRUE(take_log().empty());
}

} // namespace
