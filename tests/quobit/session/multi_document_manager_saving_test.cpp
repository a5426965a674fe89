#include "manager_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using quobit::close_action;
using session_test::log_type;

// Every question of these tests is asked once answered inside the call and
// once answered on a later turn.
class saving_test : public session_test::manager_fixture, public ::testing::WithParamInterface<bool> {
protected:
    bool at_once() const { return GetParam(); }

    // Answers the close question, at once or after the call.
    template <class F>
    void with_close_answer(close_action action, F call)
    {
        if (at_once())
            ui.close_answer = action;
        call();
        if (!at_once()) {
            EXPECT_TRUE(ui.answer_close(action));
        }
        ui.close_answer.reset();
    }

    template <class F>
    void with_save_all_answer(close_action action, F call)
    {
        if (at_once())
            ui.save_all_answer = action;
        call();
        if (!at_once()) {
            EXPECT_TRUE(ui.answer_save_all(action));
        }
        ui.save_all_answer.reset();
    }

    // Answers the question after a failed save of a cloud document.
    template <class F>
    void with_failed_save_answer(close_action action, F call)
    {
        if (at_once())
            ui.failed_save_answer = action;
        call();
        if (!at_once()) {
            EXPECT_TRUE(ui.answer_failed_save(action));
        }
        ui.failed_save_answer.reset();
    }

    template <class F>
    void with_save_path(const std::filesystem::path& path, F call)
    {
        if (at_once())
            ui.save_path = path;
        call();
        if (!at_once()) {
            EXPECT_TRUE(ui.answer_save_path(path));
        }
        ui.save_path.reset();
    }

    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> out;
        for (const quobit::document* doc : manager->get_documents())
            out.push_back(doc->get_name());
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(answers, saving_test, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "at_once" : "later"; });

// --- save and save as ---

TEST_P(saving_test, save_of_an_untitled_document_asks_for_a_file)
{
    make_manager();
    auto* doc = add_untitled(true);
    take_log();
    with_save_path("", [&] { manager->save(doc, done()); });
    EXPECT_EQ(take_log(), (log_type{L"select_save_path Untitled-1", L"done 0"}));

    with_save_path("dir/new.txt", [&] { manager->save(doc, done()); });
    docs.succeed(0);
    EXPECT_EQ(
        take_log(),
        (log_type{L"select_save_path Untitled-1", L"status Saving Untitled-1...", L"save_file Untitled-1 dir/new.txt",
                  L"modified_changed 0", L"temporary Document new.txt saved.", L"recent", L"done 1"}));
    EXPECT_EQ(manager->get_recent_files().front(), "dir/new.txt");
}

TEST_P(saving_test, a_loadable_untitled_document_takes_the_files_name_once_saved)
{
    make_manager();
    manager->new_document([&](const std::wstring& name) {
        auto doc = std::make_unique<support::scripted_loadable_document>(docs, name, queue);
        doc->finish(std::make_unique<support::scripted_file_document>(docs, "", name, true));
        return doc;
    });
    take_log();
    with_save_path("new.txt", [&] { manager->save(manager->get_selected_document(), done()); });
    docs.succeed(0);
    EXPECT_EQ(take_log(),
              (log_type{L"select_save_path Untitled-1", L"status Saving Untitled-1...", L"save_file Untitled-1 new.txt",
                        L"modified_changed 0", L"temporary Document new.txt saved.", L"recent", L"done 1"}));
}

TEST_P(saving_test, save_as_of_a_file_keeps_the_old_path_in_the_recent_files)
{
    make_manager();
    auto* doc = add_file("old.txt");
    std::vector<std::wstring> tab;
    connections.emplace_back(doc->name_changed.connect([&](const std::wstring& n) { tab.push_back(n); }));
    with_save_path("renamed.txt", [&] { manager->save_as(doc, done()); });
    docs.succeed(0);
    EXPECT_EQ(tab, (std::vector<std::wstring>{L"renamed.txt"}));
    EXPECT_EQ(manager->get_recent_files(), (std::deque<std::filesystem::path>{"renamed.txt", "old.txt"}));
}

TEST_P(saving_test, save_reports_success_and_failure)
{
    make_manager();
    auto* doc = add_file("a.txt", true);
    take_log();
    manager->save(doc, done());
    docs.fail(0, L"Disk full");
    EXPECT_EQ(take_log(),
              (log_type{L"status Saving a.txt...", L"save a.txt", L"status ", L"save_error Disk full", L"done 0"}));
    EXPECT_TRUE(doc->is_modified());

    manager->save(doc, {});
    docs.succeed(1);
    EXPECT_EQ(take_log(),
              (log_type{L"status Saving a.txt...", L"save a.txt", L"modified_changed 0",
                        L"temporary Document a.txt saved."}));
}

// A local save writes on a worker: closing the document waits for it, even
// a forced close, and the save reports before the document goes.
TEST_P(saving_test, closing_a_document_during_its_save_waits_for_the_save)
{
    make_manager();
    auto* doc = add_file("a.txt", true);
    manager->save(doc, done());
    take_log();
    manager->close_document(doc, true);
    EXPECT_EQ(take_log(), (log_type{L"progress Saving a.txt..."}));
    EXPECT_EQ(manager->get_documents().size(), 1u);
    docs.succeed(0);
    queue.impl().run_pending();
    EXPECT_EQ(take_log(),
              (log_type{L"modified_changed 0", L"temporary Document a.txt saved.", L"done 1", L"progress_finished",
                        L"before", L"removed a.txt", L"destroyed a.txt", L"loaded_changed (none)", L"after (none)"}));
    EXPECT_TRUE(manager->get_documents().empty());
}

// --- save all ---

TEST_P(saving_test, save_all_with_nothing_modified_asks_nothing)
{
    make_manager();
    add_file("a.txt");
    open_cloud(0);
    take_log();
    manager->save_all(done());
    EXPECT_EQ(take_log(), (log_type{L"done 1"}));
}

TEST_P(saving_test, save_all_saves_modified_cloud_documents_one_after_another_without_a_question)
{
    make_manager();
    open_cloud(0, true);
    open_cloud(1);
    open_cloud(2, true);
    add_file("a.txt");
    take_log();
    manager->save_all(done());
    EXPECT_EQ(take_log(), (log_type{L"progress Saving all documents...", L"save Notes"}));
    docs.succeed(0);
    EXPECT_EQ(take_log(), (log_type{L"save Ideas"}));
    docs.succeed(1);
    EXPECT_EQ(take_log(), (log_type{L"progress_finished", L"done 1"}));
}

TEST_P(saving_test, save_all_asks_once_about_the_local_documents)
{
    struct row {
        close_action answer;
        log_type expected;
    };
    const std::vector<row> rows{
        {close_action::save,
         {L"confirm_save_all 2", L"progress Saving all documents...", L"status Saving a.txt...", L"save a.txt",
          L"temporary Document a.txt saved.", L"status Saving b.txt...", L"save b.txt",
          L"temporary Document b.txt saved.", L"save Notes", L"progress_finished", L"done 1"}},
        {close_action::discard,
         {L"confirm_save_all 2", L"progress Saving all documents...", L"save Notes", L"progress_finished", L"done 1"}},
        {close_action::cancel, {L"confirm_save_all 2", L"done 0"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.answer));
        manager.reset();
        make_manager();
        open_cloud(0, true);
        add_file("a.txt", true);
        add_file("b.txt", true);
        add_file("c.txt");
        take_log();
        logging = false;
        const std::size_t first = docs.calls().size();
        logging = true;
        with_save_all_answer(r.answer, [&] { manager->save_all(done()); });
        // Every save answered with success as soon as it starts.
        for (std::size_t i = first; i < docs.calls().size(); ++i)
            docs.succeed(i);
        log_type got = take_log();
        std::erase_if(got, [](const std::wstring& e) { return e.starts_with(L"modified_changed"); });
        EXPECT_EQ(got, r.expected);
    }
}

TEST_P(saving_test, save_all_stops_at_a_cancelled_save_as)
{
    make_manager();
    add_untitled(true);
    auto* b = add_file("b.txt", true);
    take_log();
    ui.save_all_answer = close_action::save;
    with_save_path("", [&] { manager->save_all(done()); });
    EXPECT_EQ(take_log(),
              (log_type{L"confirm_save_all 2", L"progress Saving all documents...", L"select_save_path Untitled-1",
                        L"progress_finished", L"done 0"}));
    EXPECT_TRUE(b->is_modified());
}

TEST_P(saving_test, save_all_stops_at_a_failed_local_save)
{
    make_manager();
    add_file("a.txt", true);
    add_file("b.txt", true);
    open_cloud(0, true);
    take_log();
    with_save_all_answer(close_action::save, [&] { manager->save_all(done()); });
    docs.fail(0, L"Disk full");
    EXPECT_EQ(take_log(),
              (log_type{L"confirm_save_all 2", L"progress Saving all documents...", L"status Saving a.txt...",
                        L"save a.txt", L"status ", L"save_error Disk full", L"progress_finished", L"done 0"}));
    EXPECT_EQ(docs.calls().size(), 1u);
}

// A cloud document whose save fails is asked about, once per failed save; the
// answer decides for it and for the rest of the save-all.
TEST_P(saving_test, save_all_asks_about_a_failed_cloud_save)
{
    struct row {
        const char* what;
        close_action answer;
        log_type after_answer;
        std::vector<std::wstring> open_after;
        bool saved_again;
    };
    const std::vector<row> rows{
        {"cancel stops the whole save-all", close_action::cancel, {L"done 0"}, {L"Notes", L"Plans"}, false},
        {"retry saves it again, then the next",
         close_action::save,
         {L"progress Saving all documents...", L"save Notes", L"save Plans", L"modified_changed 0",
          L"progress_finished", L"done 1"},
         {L"Notes", L"Plans"},
         true},
        {"discard closes it and goes on",
         close_action::discard,
         {L"progress Saving all documents...", L"removed Notes", L"destroyed Notes", L"loaded_changed Plans",
          L"after Plans", L"save Plans", L"modified_changed 0", L"progress_finished", L"done 1"},
         {L"Plans"},
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        manager.reset();
        make_manager();
        open_cloud(0, true);
        open_cloud(1, true);
        const std::size_t first = docs.calls().size();
        take_log();
        manager->save_all(done());
        EXPECT_EQ(take_log(), (log_type{L"progress Saving all documents...", L"save Notes"}));
        with_failed_save_answer(r.answer, [&] {
            docs.fail(first, L"Document not found");
            if (at_once())
                return;
            EXPECT_EQ(take_log(), (log_type{L"progress_finished", L"confirm_failed_save Notes: Document not found"}));
        });
        if (r.saved_again)
            docs.succeed(first + 1);
        if (docs.calls().size() > first + (r.saved_again ? 2 : 1))
            docs.succeed(docs.calls().size() - 1);
        log_type expected = r.after_answer;
        if (at_once())
            expected.insert(expected.begin(), {L"progress_finished", L"confirm_failed_save Notes: Document not found"});
        EXPECT_EQ(take_log(), expected);
        EXPECT_EQ(names(), r.open_after);
    }
}

// Its item was deleted meanwhile, say: nothing of it is left to save or ask about.
TEST_P(saving_test, save_all_goes_on_when_a_cloud_document_closes_during_its_failing_upload)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    manager->save_all(done());
    manager->do_remove_document(notes);
    take_log();
    docs.fail(0, L"Document was removed");
    EXPECT_EQ(take_log(), (log_type{L"progress_finished", L"done 1"}));
    EXPECT_EQ(ui.waiting(), 0u);
}

TEST_P(saving_test, save_all_asks_again_when_the_retried_save_fails_too)
{
    make_manager();
    open_cloud(0, true);
    manager->save_all(done());
    take_log();
    with_failed_save_answer(close_action::save, [&] { docs.fail(0, L"Offline"); });
    with_failed_save_answer(close_action::cancel, [&] { docs.fail(1, L"Still offline"); });
    EXPECT_EQ(
        take_log(),
        (log_type{L"progress_finished", L"confirm_failed_save Notes: Offline", L"progress Saving all documents...",
                  L"save Notes", L"progress_finished", L"confirm_failed_save Notes: Still offline", L"done 0"}));
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Notes"}));
}

TEST_P(saving_test, save_all_waits_for_a_running_automatic_save)
{
    struct row {
        const char* what;
        bool autosave_succeeds;
        bool save_succeeds;
        log_type expected;
    };
    const std::vector<row> rows{
        {"the automatic save succeeds",
         true,
         true,
         {L"temporary Document Notes saved.", L"progress_finished", L"done 1"}},
        {"it fails and the save after it succeeds",
         false,
         true,
         {L"status Autosaving Notes failed: Offline", L"save Notes", L"progress_finished", L"done 1"}},
        {"both fail",
         false,
         false,
         {L"status Autosaving Notes failed: Offline", L"save Notes", L"progress_finished",
          L"confirm_failed_save Notes: Offline", L"done 0"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        manager.reset();
        make_manager();
        auto* notes = open_cloud(0, true);
        notes->start_autosave();
        const std::size_t autosave = docs.calls().size() - 1;
        take_log();
        manager->save_all(done());
        EXPECT_EQ(take_log(), (log_type{L"progress Saving all documents..."})) << "not saved a second time";
        r.autosave_succeeds ? docs.succeed(autosave) : docs.fail(autosave, L"Offline");
        queue.impl().run_pending();
        if (docs.calls().size() > autosave + 1) {
            if (r.save_succeeds)
                docs.succeed(autosave + 1);
            else
                with_failed_save_answer(close_action::cancel, [&] { docs.fail(autosave + 1, L"Offline"); });
        }
        log_type got = take_log();
        std::erase_if(got, [](const std::wstring& e) { return e.starts_with(L"modified_changed"); });
        EXPECT_EQ(got, r.expected);
    }
}

TEST_P(saving_test, save_all_saves_again_a_change_made_during_its_upload)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    take_log();
    manager->save_all(done());
    notes->edit();
    docs.succeed(0);
    EXPECT_EQ(take_log(), (log_type{L"progress Saving all documents...", L"save Notes", L"save Notes"}));
    docs.succeed(1);
    EXPECT_EQ(take_log(), (log_type{L"modified_changed 0", L"progress_finished", L"done 1"}));
}

TEST_P(saving_test, closing_saves_again_a_change_made_during_its_upload)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    manager->close_document(notes, false);
    notes->edit();
    docs.succeed(0);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Notes"}));
    ASSERT_EQ(docs.calls().size(), 2u);
    docs.succeed(1);
    EXPECT_TRUE(names().empty());
}

TEST_P(saving_test, every_wait_for_one_automatic_save_runs_once_in_order)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    notes->start_autosave();
    take_log();
    manager->save_all(done());
    manager->close_document(notes, false);
    manager->save_all([this](bool ok) { note(ok ? L"second done 1" : L"second done 0"); });
    docs.succeed(0);
    EXPECT_EQ(
        take_log(),
        (log_type{L"progress Saving all documents...", L"progress Saving Notes...", L"progress Saving all documents...",
                  L"modified_changed 0", L"temporary Document Notes saved."}));
    queue.impl().run_pending();
    EXPECT_EQ(take_log(),
              (log_type{L"progress_finished", L"done 1", L"progress_finished", L"before", L"removed Notes",
                        L"destroyed Notes", L"loaded_changed (none)", L"after (none)", L"progress_finished",
                        L"second done 1"}));
}

TEST_P(saving_test, closing_a_document_runs_the_waits_for_its_automatic_save)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    open_cloud(1, true);
    notes->start_autosave();
    take_log();
    manager->save_all(done());
    manager->close_document(notes, true);
    manager->do_remove_document(notes);
    EXPECT_EQ(
        take_log(),
        (log_type{L"progress Saving all documents...", L"progress Saving Notes...", L"status ", L"removed Notes",
                  L"destroyed Notes", L"loaded_changed Plans", L"after Plans", L"save Plans", L"progress_finished"}));
    docs.succeed(1);
    queue.impl().run_pending();
    log_type got = take_log();
    std::erase_if(got, [](const std::wstring& e) { return e.starts_with(L"modified_changed"); });
    EXPECT_EQ(got, (log_type{L"progress_finished", L"done 1"}));
}

// --- closing ---

TEST_P(saving_test, closing_without_changes_or_with_force_asks_nothing)
{
    make_manager();
    auto* a = add_file("a.txt");
    auto* b = add_file("b.txt", true);
    auto* notes = open_cloud(0, true);
    take_log();
    manager->close_document(a, false);
    manager->close_document(b, true);
    manager->close_document(notes, true);
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(docs.calls().empty());
    EXPECT_EQ(ui.waiting(), 0u);
}

TEST_P(saving_test, closing_a_modified_cloud_document_saves_it_first)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    take_log();
    manager->close_document(notes, false);
    EXPECT_EQ(take_log(), (log_type{L"progress Saving Notes...", L"save Notes"}));
    docs.succeed(0);
    EXPECT_EQ(take_log(),
              (log_type{L"modified_changed 0", L"progress_finished", L"before", L"removed Notes", L"destroyed Notes",
                        L"loaded_changed (none)", L"after (none)"}));
}

// Closing a cloud document whose save fails: the user keeps it (Cancel), has
// it saved again (Retry) or lets its changes go (Discard).
TEST_P(saving_test, closing_a_cloud_document_whose_save_fails_asks_what_to_do)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    take_log();
    manager->close_document(notes, false);
    with_failed_save_answer(close_action::cancel, [&] { docs.fail(0, L"Document not found"); });
    EXPECT_EQ(take_log(),
              (log_type{L"progress Saving Notes...", L"save Notes", L"progress_finished",
                        L"confirm_failed_save Notes: Document not found"}));
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Notes"}));
    EXPECT_TRUE(notes->is_modified());
    EXPECT_EQ(docs.calls().size(), 1u);

    manager->close_document(notes, false);
    with_failed_save_answer(close_action::save, [&] { docs.fail(1, L"Document not found"); });
    with_failed_save_answer(close_action::discard, [&] { docs.fail(2, L"Offline"); });
    EXPECT_EQ(take_log(),
              (log_type{L"progress Saving Notes...", L"save Notes", L"progress_finished",
                        L"confirm_failed_save Notes: Document not found", L"progress Saving Notes...", L"save Notes",
                        L"progress_finished", L"confirm_failed_save Notes: Offline", L"before", L"removed Notes",
                        L"destroyed Notes", L"loaded_changed (none)", L"after (none)"}));
    EXPECT_TRUE(names().empty());
}

TEST_P(saving_test, a_retried_save_that_succeeds_closes_the_cloud_document)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    manager->close_document(notes, false);
    with_failed_save_answer(close_action::save, [&] { docs.fail(0, L"Offline"); });
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Notes"}));
    docs.succeed(1);
    EXPECT_TRUE(names().empty());
}

TEST_P(saving_test, a_failed_save_answered_after_the_document_left_does_nothing)
{
    // The question waits in both variants.
    make_manager();
    auto* notes = open_cloud(0, true);
    manager->close_document(notes, false);
    docs.fail(0, L"Offline");
    manager->do_remove_document(notes);
    open_cloud(1, true);
    take_log();
    EXPECT_TRUE(ui.answer_failed_save(close_action::save));
    EXPECT_FALSE(ui.answer_failed_save(close_action::discard));
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Plans"}));
    EXPECT_EQ(docs.calls().size(), 1u);
}

TEST_P(saving_test, close_all_with_a_failed_cloud_save_discarded_closes_everything)
{
    make_manager();
    open_cloud(0, true);
    open_cloud(1);
    manager->close_all(done());
    with_failed_save_answer(close_action::discard, [&] { docs.fail(0, L"Offline"); });
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(take_log().back(), L"done 1");
}

TEST_P(saving_test, closing_a_modified_local_document_asks)
{
    struct row {
        close_action answer;
        bool save_succeeds;
        log_type expected;
        bool open_after;
    };
    const std::vector<row> rows{
        {close_action::save,
         true,
         {L"confirm_close a.txt", L"progress Saving a.txt...", L"status Saving a.txt...", L"save a.txt",
          L"modified_changed 0", L"temporary Document a.txt saved.", L"progress_finished", L"before", L"removed a.txt",
          L"destroyed a.txt", L"loaded_changed (none)", L"after (none)"},
         false},
        {close_action::save,
         false,
         {L"confirm_close a.txt", L"progress Saving a.txt...", L"status Saving a.txt...", L"save a.txt", L"status ",
          L"save_error Disk full", L"progress_finished"},
         true},
        {close_action::discard,
         true,
         {L"confirm_close a.txt", L"before", L"removed a.txt", L"destroyed a.txt", L"loaded_changed (none)",
          L"after (none)"},
         false},
        {close_action::cancel, true, {L"confirm_close a.txt"}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.answer));
        manager.reset();
        make_manager();
        auto* a = add_file("a.txt", true);
        const std::size_t first = docs.calls().size();
        take_log();
        with_close_answer(r.answer, [&] { manager->close_document(a, false); });
        if (docs.calls().size() > first)
            r.save_succeeds ? docs.succeed(first) : docs.fail(first, L"Disk full");
        EXPECT_EQ(take_log(), r.expected);
        EXPECT_EQ(names().size(), r.open_after ? 1u : 0u);
    }
}

TEST_P(saving_test, closing_during_an_automatic_save_waits_for_it)
{
    struct row {
        const char* what;
        bool autosave_succeeds;
        log_type expected;
        bool open_after;
    };
    const std::vector<row> rows{
        {"it succeeds",
         true,
         {L"temporary Document Notes saved.", L"progress_finished", L"before", L"removed Notes", L"destroyed Notes",
          L"loaded_changed (none)", L"after (none)"},
         false},
        // Still modified afterwards: saved before closing, and kept when that fails.
        {"it fails",
         false,
         {L"status Autosaving Notes failed: Offline", L"progress_finished", L"progress Saving Notes...", L"save Notes",
          L"progress_finished", L"confirm_failed_save Notes: Offline"},
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        manager.reset();
        make_manager();
        auto* notes = open_cloud(0, true);
        notes->start_autosave();
        const std::size_t autosave = docs.calls().size() - 1;
        take_log();
        manager->close_document(notes, false);
        EXPECT_EQ(take_log(), (log_type{L"progress Saving Notes..."}));
        r.autosave_succeeds ? docs.succeed(autosave) : docs.fail(autosave, L"Offline");
        queue.impl().run_pending();
        if (docs.calls().size() > autosave + 1)
            with_failed_save_answer(close_action::cancel, [&] { docs.fail(autosave + 1, L"Offline"); });
        log_type got = take_log();
        std::erase_if(got, [](const std::wstring& e) { return e.starts_with(L"modified_changed"); });
        EXPECT_EQ(got, r.expected);
        EXPECT_EQ(names().size(), r.open_after ? 1u : 0u);
    }
}

TEST_P(saving_test, a_close_answered_after_the_document_left_does_nothing)
{
    // The question waits in both variants.
    make_manager();
    auto* a = add_file("a.txt", true);
    manager->close_document(a, false);
    manager->do_remove_document(a);
    add_file("b.txt", true);
    take_log();
    EXPECT_TRUE(ui.answer_close(close_action::save));
    EXPECT_TRUE(take_log().empty());
    EXPECT_TRUE(docs.calls().empty());
}

// --- close all ---

TEST_P(saving_test, close_all_closes_nothing_when_save_all_is_cancelled)
{
    make_manager();
    add_file("a.txt", true);
    open_cloud(0);
    take_log();
    with_save_all_answer(close_action::cancel, [&] { manager->close_all(done()); });
    EXPECT_EQ(take_log(), (log_type{L"confirm_save_all 1", L"done 0"}));
    EXPECT_EQ(names().size(), 2u);
}

TEST_P(saving_test, close_all_closes_everything_after_saving)
{
    make_manager();
    add_file("a.txt", true);
    open_cloud(0, true);
    take_log();
    logging = false;
    with_save_all_answer(close_action::save, [&] { manager->close_all(done()); });
    docs.succeed(0);
    docs.succeed(1);
    logging = true;
    EXPECT_TRUE(names().empty());
}

// A document whose automatic save began while the save-all ran changed
// meanwhile: it is looked at again once that save has ended, and saved anew
// when it failed, before anything is closed.
TEST_P(saving_test, close_all_waits_for_an_automatic_save_begun_meanwhile_before_closing)
{
    for (const bool autosave_succeeds : {true, false}) {
        SCOPED_TRACE(autosave_succeeds ? "the automatic save succeeds" : "the automatic save fails");
        manager.reset();
        make_manager();
        add_file("a.txt", true);
        auto* notes = open_cloud(0);
        const std::size_t first = docs.calls().size();
        with_save_all_answer(close_action::save, [&] { manager->close_all(done()); });
        notes->edit();
        notes->start_autosave();
        take_log();
        docs.succeed(first); // a.txt
        EXPECT_EQ(names(), (std::vector<std::wstring>{L"a.txt", L"Notes"}));
        EXPECT_EQ(
            take_log(),
            (log_type{L"temporary Document a.txt saved.", L"progress_finished", L"progress Saving all documents..."}));
        if (autosave_succeeds) {
            docs.succeed(first + 1);
        } else {
            docs.fail(first + 1, L"Offline");
        }
        queue.impl().run_pending();
        if (!autosave_succeeds) {
            EXPECT_EQ(names().size(), 2u);
            ASSERT_EQ(docs.calls().size(), first + 3);
            EXPECT_EQ(docs.calls().back().kind, "save");
            docs.succeed(first + 2);
        }
        EXPECT_TRUE(names().empty());
        EXPECT_EQ(take_log().back(), L"done 1");
    }
}

// --- documents changed while a save-all runs ---

// The event loop runs while a question waits or an upload runs, and a chat turn
// or a text action may change any document meanwhile.
class changed_meanwhile_test : public session_test::manager_fixture {
protected:
    bool is_open(const quobit::document* doc) const
    {
        const std::vector<quobit::document*> open = manager->get_documents();
        return std::find(open.begin(), open.end(), doc) != open.end();
    }

    // Whether `name` was destroyed only after a save of it had been started.
    bool saved_before_destroyed(const log_type& got, const std::wstring& name) const
    {
        const auto saved = std::find(got.begin(), got.end(), L"save " + name);
        const auto destroyed = std::find(got.begin(), got.end(), L"destroyed " + name);
        return saved < destroyed;
    }
};

// Nothing modified is closed unsaved and unasked: a document changed while a
// failed save is asked about is saved (a cloud document) or asked about (a
// local one) once the answer comes, whichever way the failed save ends.
TEST_F(changed_meanwhile_test, a_document_changed_while_a_failed_save_is_asked_about_is_saved_or_asked_about)
{
    struct row {
        const char* what;
        bool cloud;
        close_action answer;
    };
    const std::vector<row> rows{
        {"a local file, the failed save discarded", false, close_action::discard},
        {"a local file, the failed save retried with success", false, close_action::save},
        {"a cloud document, the failed save discarded", true, close_action::discard},
        {"a cloud document, the failed save retried with success", true, close_action::save},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        manager.reset();
        make_manager();
        open_cloud(0, true); // Notes
        quobit::document* b = nullptr;
        std::wstring b_name;
        if (r.cloud) {
            b = open_cloud(1);
            b_name = L"Plans";
        } else {
            b = add_file("b.txt");
            b_name = L"b.txt";
        }
        const std::size_t first = docs.calls().size();
        take_log();
        manager->close_all(done());
        docs.fail(first, L"Offline");
        ASSERT_EQ(ui.waiting(), 1u);

        if (r.cloud)
            dynamic_cast<support::scripted_cloud_document*>(b)->edit();
        else
            dynamic_cast<support::scripted_file_document*>(b)->edit();
        ASSERT_TRUE(ui.answer_failed_save(r.answer));
        if (r.answer == close_action::save)
            docs.succeed(first + 1);

        // Still open, and saved or asked about.
        ASSERT_TRUE(is_open(b));
        if (!r.cloud) {
            EXPECT_EQ(take_log().back(), L"confirm_save_all 1");
            ASSERT_TRUE(ui.answer_save_all(close_action::save));
        }
        ASSERT_EQ(docs.calls().back().document, b_name);
        docs.succeed(docs.calls().size() - 1);
        EXPECT_TRUE(manager->get_documents().empty());
        const log_type got = take_log();
        EXPECT_TRUE(saved_before_destroyed(got, b_name));
        EXPECT_EQ(got.back(), L"done 1");
    }
}

// A document whose changes the user let go is not asked about a second time
// in the same close; one changed meanwhile is, alone.
TEST_F(changed_meanwhile_test, a_close_asks_again_only_about_what_changed_since_the_question)
{
    make_manager();
    add_file("a.txt", true);
    auto* b = add_file("b.txt");
    open_cloud(0, true); // Notes
    manager->close_all(done());
    ASSERT_TRUE(ui.answer_save_all(close_action::discard));
    docs.fail(0, L"Offline");
    b->edit();
    take_log();
    ASSERT_TRUE(ui.answer_failed_save(close_action::discard));
    EXPECT_EQ(take_log(),
              (log_type{L"progress Saving all documents...", L"before", L"removed Notes", L"destroyed Notes",
                        L"loaded_changed b.txt", L"after b.txt", L"progress_finished", L"confirm_save_all 1"}));
    ASSERT_EQ(manager->get_documents().size(), 2u);
    EXPECT_EQ(manager->get_documents()[0]->get_name(), L"a.txt");
    EXPECT_EQ(manager->get_documents()[1]->get_name(), L"b.txt");
    ASSERT_TRUE(ui.answer_save_all(close_action::discard));
    EXPECT_TRUE(manager->get_documents().empty());
    EXPECT_EQ(take_log().back(), L"done 1");
}

// The window and the sign-out let a turn pass between the save and the close;
// they ask what changed in between and go on with the same answers.
TEST_F(changed_meanwhile_test, has_changes_to_save_tells_what_the_last_save_all_left)
{
    make_manager();
    auto* a = add_file("a.txt", true);
    auto* b = add_file("b.txt");
    auto* notes = open_cloud(0);
    ui.save_all_answer = close_action::discard;
    manager->save_all(done());
    EXPECT_EQ(take_log().back(), L"done 1");
    EXPECT_FALSE(manager->has_changes_to_save()); // a.txt let go

    b->edit();
    EXPECT_TRUE(manager->has_changes_to_save());
    manager->save_remaining(done());
    EXPECT_EQ(take_log(), (log_type{L"confirm_save_all 1", L"done 1"}));
    EXPECT_FALSE(manager->has_changes_to_save());

    // Saved (or undone) and then changed anew: asked about again.
    a->set_modified(false);
    a->set_modified(true);
    EXPECT_TRUE(manager->has_changes_to_save());
    manager->save_remaining(done());
    EXPECT_EQ(take_log(), (log_type{L"confirm_save_all 1", L"done 1"}));

    // A cloud document changed, or saving itself, is never let go.
    notes->edit();
    EXPECT_TRUE(manager->has_changes_to_save());
    notes->set_modified(false);
    notes->start_autosave();
    EXPECT_TRUE(manager->has_changes_to_save());
    docs.succeed(docs.calls().size() - 1);
    EXPECT_FALSE(manager->has_changes_to_save());

    // A new save-all starts afresh: the earlier answers are forgotten.
    take_log();
    manager->save_all(done());
    EXPECT_EQ(take_log(), (log_type{L"confirm_save_all 2", L"done 1"}));
}

// --- status texts ---

// A persistent status text ends with its operation: a failed save clears its
// "Saving ..." (back to "Ready."), unless another text has replaced it.
TEST_F(changed_meanwhile_test, a_failed_save_ends_its_status_text)
{
    make_manager();
    auto* a = add_file("a.txt", true);
    auto* untitled = add_untitled(true);
    auto* notes = open_cloud(0, true);
    take_log();

    manager->save(a, done());
    docs.fail(0, L"Disk full");
    EXPECT_EQ(take_log(),
              (log_type{L"status Saving a.txt...", L"save a.txt", L"status ", L"save_error Disk full", L"done 0"}));

    ui.save_path = "new.txt";
    manager->save(untitled, done());
    docs.fail(1, L"Disk full");
    EXPECT_EQ(take_log(),
              (log_type{L"select_save_path Untitled-1", L"status Saving Untitled-1...", L"save_file Untitled-1 new.txt",
                        L"status ", L"save_error Disk full", L"done 0"}));

    // Replaced by a later text: that one stays.
    manager->save(a, done());
    notes->start_autosave();
    docs.fail(2, L"Disk full");
    EXPECT_EQ(take_log(),
              (log_type{L"status Saving a.txt...", L"save a.txt", L"status Autosaving Notes...", L"autosave Notes",
                        L"save_error Disk full", L"done 0"}));
}

// A save that ends after its document was closed (its file written on a
// worker meanwhile) has no tab left to tell its failure in: no error box, only
// its caller hears of it. The same failure while the tab is open is told.
TEST_F(changed_meanwhile_test, a_save_failing_after_its_document_was_closed_shows_no_error)
{
    struct closing_case {
        const char* name;
        bool save_as;
        bool closed;
        log_type told;
    };
    const std::vector<closing_case> cases = {
        {"save, closed", false, true, {L"done 0"}},
        {"save as, closed", true, true, {L"done 0"}},
        {"save, open", false, false, {L"status ", L"save_error Disk full", L"done 0"}},
        {"save as, open", true, false, {L"status ", L"save_error Disk full", L"done 0"}},
    };
    make_manager();
    for (const closing_case& c : cases) {
        SCOPED_TRACE(c.name);
        quobit::document* a = add_file("a.txt", true);
        const std::size_t call = docs.calls().size();
        if (c.save_as) {
            ui.save_path = "b.txt";
            manager->save_as(a, done());
            ui.save_path.reset();
        } else {
            manager->save(a, done());
        }
        if (c.closed)
            manager->do_remove_document(a);
        take_log();
        docs.fail(call, L"Disk full");
        EXPECT_EQ(take_log(), c.told);
        if (!c.closed)
            manager->do_remove_document(a);
    }
}

// A document's persistent status text ("Autosaving Notes failed: ...") goes
// when the document is closed; another document's text stays.
TEST_F(changed_meanwhile_test, a_closed_documents_status_text_goes_with_it)
{
    make_manager();
    auto* notes = open_cloud(0, true);
    auto* plans = open_cloud(1);
    notes->start_autosave();
    docs.fail(0, L"Offline");
    take_log();
    manager->close_document(plans, false);
    EXPECT_EQ(std::count(log.begin(), log.end(), L"status "), 0);
    EXPECT_EQ(take_log().front(), L"before");

    ui.failed_save_answer = close_action::discard;
    manager->close_document(notes, false);
    docs.fail(1, L"Offline");
    const log_type got = take_log();
    const auto cleared = std::find(got.begin(), got.end(), L"status ");
    ASSERT_NE(cleared, got.end());
    EXPECT_LT(cleared, std::find(got.begin(), got.end(), L"removed Notes"));
    EXPECT_TRUE(manager->get_documents().empty());
}

// --- a cloud document deleted while it saves ---

// The user deleted the document while a save of it was in flight: whichever
// answer comes first, and whether the save was automatic or asked for, the
// document goes and nothing says it was saved; its "Saving" or "Autosaving"
// text goes with it.
TEST_P(saving_test, a_document_deleted_while_it_saves_is_never_reported_saved)
{
    struct deletion_case {
        const char* name;
        bool autosave;
        bool deletion_answered_first;
    };
    for (const deletion_case& c : {deletion_case{"autosave, deletion answered first", true, true},
                                   deletion_case{"autosave, save answered first", true, false},
                                   deletion_case{"save, deletion answered first", false, true},
                                   deletion_case{"save, save answered first", false, false}}) {
        SCOPED_TRACE(c.name);
        storage = support::storage_script{};
        make_manager();
        auto* notes = open_cloud(0, true);
        const std::size_t save = docs.calls().size();
        if (c.autosave)
            notes->start_autosave();
        else
            manager->save(notes, done());
        if (at_once())
            ui.remove_answer = true;
        manager->remove_cloud_document(item(0));
        if (!at_once()) {
            EXPECT_TRUE(ui.answer_remove(true));
        }
        ui.remove_answer.reset();
        const std::size_t deletion = storage.calls().size() - 1;
        ASSERT_EQ(storage.call(deletion).operation, "delete_document");
        take_log();

        const auto answer_deletion = [&] { EXPECT_TRUE(storage.answer(deletion, {{}, true})); };
        if (c.deletion_answered_first) {
            answer_deletion();
            docs.succeed(save);
        } else {
            docs.succeed(save);
            answer_deletion();
        }
        queue.impl().run_pending();

        const log_type got = take_log();
        EXPECT_NE(std::find(got.begin(), got.end(), L"removed Notes"), got.end());
        EXPECT_TRUE(manager->get_documents().empty());
        for (const std::wstring& entry : got) {
            EXPECT_EQ(entry.find(L"saved"), std::wstring::npos) << std::string(entry.begin(), entry.end());
            EXPECT_EQ(entry.find(L"failed"), std::wstring::npos) << std::string(entry.begin(), entry.end());
        }
        // The last status text is the empty one: "Ready." is back.
        const auto last_status = std::find_if(got.rbegin(), got.rend(), [](const std::wstring& entry) {
            return entry.starts_with(L"status ") || entry.starts_with(L"temporary ");
        });
        ASSERT_NE(last_status, got.rend());
        EXPECT_EQ(*last_status, L"status ");
        manager.reset();
        list.reset();
        connections.clear();
    }
}

// --- the manager destroyed with everything pending ---

TEST_P(saving_test, destroyed_with_saves_answers_and_waits_pending)
{
    make_manager();
    auto* untitled = add_untitled(true);
    auto* a = add_file("a.txt", true);
    auto* notes = open_cloud(0, true);
    auto* plans = open_cloud(1, true);
    notes->start_autosave(); // call 0
    manager->save(a, done()); // call 1
    manager->close_document(plans, false); // call 2
    manager->close_document(notes, false); // waits
    manager->save_all(done()); // asks
    manager->close_document(untitled, false); // asks
    manager->save_as(a, done()); // asks for a path
    manager->remove_cloud_document(item(2)); // asks

    // Everything answered and completed after the manager is gone.
    manager.reset();
    take_log();
    docs.succeed(0);
    docs.fail(1, L"late");
    docs.succeed(2);
    ui.answer_save_all(close_action::save);
    ui.answer_close(close_action::save);
    ui.answer_save_path("late.txt");
    ui.answer_remove(true);
    queue.impl().run_pending();
    EXPECT_TRUE(take_log().empty());
}

} // namespace
