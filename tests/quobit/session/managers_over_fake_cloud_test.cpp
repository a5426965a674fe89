#include "quobit/documents/cloud_ai_text_document.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/cloud_document_storage.h"
#include "quobit/documents/filesystem_document_storage.h"
#include "quobit/net/fake_cloud_client.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/session/loadable_cloud_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "support/ai_text_parts.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_manager_ui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using log_type = std::vector<std::wstring>;

// The fake cloud, with every upload's answer arriving one second after the
// upload, so that a test can act while an automatic save is on its way.
class slow_upload_fake_cloud : public quobit::net::fake_cloud_client {
public:
    explicit slow_upload_fake_cloud(quobit::async::event_queue& queue) : fake_cloud_client(queue), queue_(queue) {}

    operation_handle save_document(int id, const std::wstring& name, const std::vector<std::byte>& content,
                                   const std::string& content_type, const callback_type<document>& callback) override
    {
        uploads.emplace_back(reinterpret_cast<const char*>(content.data()), content.size());
        auto& queue = queue_;
        return fake_cloud_client::save_document(
            id, name, content, content_type, [&queue, callback](const quobit::async::async_result<document>& r) {
                queue.post_action_delayed(upload_time, [callback, r] { callback(r); }).release();
            });
    }

    static constexpr std::chrono::milliseconds upload_time{1000};
    // The content of every upload, in the order they were sent.
    std::vector<std::string> uploads;

private:
    quobit::async::event_queue& queue_;
};

// The multi-document manager opening real loadable cloud documents of the fake
// cloud's list, through the cloud storage, on the manual queue and its clock.
class managers_over_fake_cloud_test : public ::testing::Test {
protected:
    managers_over_fake_cloud_test()
    {
        list = std::make_unique<quobit::cloud_document_list>(
            queue, settings, std::make_unique<quobit::cloud_document_storage>(cloud, queue),
            std::make_unique<quobit::filesystem_document_storage>(dir.path().toStdString(), settings, queue,
                                                                  "document_list_settings/local_documents"));
        queue.impl().run_pending();
        manager = std::make_unique<quobit::multi_document_manager>(
            *list, queue, ui, [this](quobit::cloud_document_list_item* item) {
                return std::make_unique<quobit::loadable_cloud_ai_text_document>(cloud, queue, *list, item,
                                                                                 std::nullopt);
            });
        auto& m = *manager;
        connections.emplace_back(
            m.progress_started.connect([this](std::wstring t) { log.push_back(L"progress " + t); }));
        connections.emplace_back(m.progress_finished.connect([this] { log.push_back(L"progress_finished"); }));
        connections.emplace_back(m.status_message.connect([this](std::wstring t) { log.push_back(L"status " + t); }));
        connections.emplace_back(
            m.temporary_status_message.connect([this](std::wstring t) { log.push_back(L"temporary " + t); }));
        connections.emplace_back(
            m.document_removed.connect([this](quobit::document* d) { log.push_back(L"removed " + d->get_name()); }));
    }

    // Opens the list's first document ("Welcome Document") and lets it load.
    quobit::document* open_first()
    {
        manager->open_cloud_document(list->get_items().at(0).get());
        queue.impl().run_pending();
        return manager->get_selected_document();
    }

    static quobit::text::text_document& text_of(quobit::document* doc)
    {
        auto* loadable = dynamic_cast<quobit::loadable_document*>(doc);
        auto* loaded =
            loadable ? dynamic_cast<quobit::cloud_ai_text_document*>(loadable->get_loaded_document()) : nullptr;
        if (!loaded)
            throw std::runtime_error("not loaded");
        return loaded->get_text_document();
    }

    // Types into the document and lets the automatic save start; its upload
    // is on its way.
    void edit_and_start_autosave(quobit::document* doc, const std::wstring& text)
    {
        support::type_text(text_of(doc), text);
        queue.impl().advance(quobit::cloud_ai_text_document::autosave_delay);
    }

    // The content that the fake cloud keeps for the first document.
    std::string stored_first()
    {
        std::string out = "(none)";
        cloud
            .load_document(1,
                           [&](const auto& r) {
                               out = r.value
                                   ? std::string(reinterpret_cast<const char*>(r.value->data()), r.value->size())
                                   : "(error)";
                           })
            .release();
        queue.impl().run_pending();
        return out;
    }

    quobit::multi_document_manager::done_callback done()
    {
        return [this](bool ok) { log.push_back(ok ? L"done 1" : L"done 0"); };
    }

    std::size_t open_count() const { return manager->get_documents().size(); }

    // Everything logged since the last call.
    log_type take_log() { return std::exchange(log, {}); }

    // The first document leaves the service behind the list's back (another
    // device deleted it): every save of it fails with "Document not found".
    void delete_first_on_the_service()
    {
        cloud.delete_document(1, [](const auto&) {}).release();
        queue.impl().run_pending();
    }

    QTemporaryDir dir;
    support::manual_event_queue queue;
    slow_upload_fake_cloud cloud{queue};
    quobit::test::in_memory_settings_storage settings;
    log_type log;
    support::scripted_document_manager_ui ui{log};
    std::unique_ptr<quobit::cloud_document_list> list;
    std::unique_ptr<quobit::multi_document_manager> manager;
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST_F(managers_over_fake_cloud_test, closing_during_an_automatic_save_closes_after_it)
{
    quobit::document* doc = open_first();
    text_of(doc).controller.select_all();
    edit_and_start_autosave(doc, L"new text");
    manager->close_document(doc, false);
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(
        log,
        (log_type{L"status Autosaving Welcome Document...", L"progress Saving Welcome Document...",
                  L"temporary Document Welcome Document saved.", L"progress_finished", L"removed Welcome Document"}));
    EXPECT_EQ(open_count(), 0u);
    EXPECT_EQ(stored_first(), "new text");
}

// Two uploads of one document in flight at once may reach the service in
// either order: a save asked for during an upload is sent after it, with the
// text as it is then.
TEST_F(managers_over_fake_cloud_test, a_save_during_an_automatic_upload_is_sent_after_it_with_the_latest_text)
{
    quobit::document* doc = open_first();
    text_of(doc).controller.select_all();
    edit_and_start_autosave(doc, L"one");
    ASSERT_EQ(cloud.uploads, std::vector<std::string>{"one"});

    support::type_text(text_of(doc), L" two");
    manager->save(doc, done());
    support::type_text(text_of(doc), L" three");
    queue.impl().run_pending();
    EXPECT_EQ(cloud.uploads.size(), 1u) << "sent while the first was in flight";

    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(cloud.uploads, (std::vector<std::string>{"one", "one two three"}));
    EXPECT_TRUE(doc->is_modified()) << "the first upload did not hold the text";
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(stored_first(), "one two three");
    EXPECT_FALSE(doc->is_modified());
    EXPECT_EQ(log.back(), L"done 1");
}

TEST_F(managers_over_fake_cloud_test, save_all_waits_for_an_automatic_save)
{
    quobit::document* doc = open_first();
    edit_and_start_autosave(doc, L"x");
    manager->save_all(done());
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(log,
              (log_type{L"status Autosaving Welcome Document...", L"progress Saving all documents...",
                        L"temporary Document Welcome Document saved.", L"progress_finished", L"done 1"}));
    EXPECT_FALSE(doc->is_modified());
    EXPECT_EQ(stored_first().substr(0, 1), "x");
}

// The document was deleted on the service (by another device, say): every
// save of it fails, so closing it asks the user, who alone can let it go.
TEST_F(managers_over_fake_cloud_test, closing_a_document_deleted_on_the_service_asks_what_to_do)
{
    quobit::document* doc = open_first();
    delete_first_on_the_service();
    support::type_text(text_of(doc), L"x");
    const log_type question{L"progress Saving Welcome Document...", L"progress_finished",
                            L"confirm_failed_save Welcome Document: Document not found"};

    manager->close_document(doc, false);
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(take_log(), question);
    ASSERT_TRUE(ui.answer_failed_save(quobit::close_action::cancel));
    EXPECT_EQ(open_count(), 1u);
    EXPECT_TRUE(doc->is_modified());
    EXPECT_EQ(text_of(doc).get_text().substr(0, 1), L"x");

    manager->close_document(doc, false);
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(take_log(), question);
    ASSERT_TRUE(ui.answer_failed_save(quobit::close_action::save));
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(take_log(), question) << "retried, failed again, asked again";
    EXPECT_EQ(open_count(), 1u);

    ASSERT_TRUE(ui.answer_failed_save(quobit::close_action::discard));
    EXPECT_EQ(take_log(), (log_type{L"removed Welcome Document"}));
    EXPECT_EQ(open_count(), 0u);
    EXPECT_EQ(ui.waiting(), 0u);
}

TEST_F(managers_over_fake_cloud_test, save_all_with_a_document_deleted_on_the_service_asks_what_to_do)
{
    quobit::document* doc = open_first();
    delete_first_on_the_service();
    support::type_text(text_of(doc), L"x");
    const log_type question{L"progress Saving all documents...", L"progress_finished",
                            L"confirm_failed_save Welcome Document: Document not found"};

    // Retried: the same question once more; then cancelled: nothing closes.
    manager->save_all(done());
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(take_log(), question);
    ASSERT_TRUE(ui.answer_failed_save(quobit::close_action::save));
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(take_log(), question);
    ASSERT_TRUE(ui.answer_failed_save(quobit::close_action::cancel));
    EXPECT_EQ(take_log(), (log_type{L"done 0"}));
    EXPECT_EQ(open_count(), 1u);
    EXPECT_TRUE(doc->is_modified());

    // Discarded: closed, and the save-all succeeds.
    manager->save_all(done());
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(take_log(), question);
    ASSERT_TRUE(ui.answer_failed_save(quobit::close_action::discard));
    EXPECT_EQ(
        take_log(),
        (log_type{L"progress Saving all documents...", L"removed Welcome Document", L"progress_finished", L"done 1"}));
    EXPECT_EQ(open_count(), 0u);
}

TEST_F(managers_over_fake_cloud_test,
       a_save_all_and_a_close_waiting_for_a_failed_automatic_save_both_save_again_and_ask)
{
    quobit::document* doc = open_first();
    delete_first_on_the_service();
    edit_and_start_autosave(doc, L"x");
    manager->save_all(done());
    manager->close_document(doc, false);
    // The automatic save, then the save-all's upload, then the close's, one
    // after another.
    for (int upload = 0; upload < 3; ++upload)
        queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(log,
              (log_type{L"status Autosaving Welcome Document...", L"progress Saving all documents...",
                        L"progress Saving Welcome Document...",
                        L"status Autosaving Welcome Document failed: Document not found", L"progress_finished",
                        L"progress Saving Welcome Document...", L"progress_finished",
                        L"confirm_failed_save Welcome Document: Document not found", L"progress_finished",
                        L"confirm_failed_save Welcome Document: Document not found"}));
    ASSERT_TRUE(ui.answer_failed_save(quobit::close_action::cancel));
    ASSERT_TRUE(ui.answer_failed_save(quobit::close_action::cancel));
    EXPECT_EQ(log.back(), L"done 0");
    EXPECT_EQ(open_count(), 1u);
    EXPECT_TRUE(doc->is_modified());
}

// An automatic save failing only tells its status; nothing is asked.
TEST_F(managers_over_fake_cloud_test, a_failed_automatic_save_asks_nothing)
{
    quobit::document* doc = open_first();
    delete_first_on_the_service();
    edit_and_start_autosave(doc, L"x");
    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(log,
              (log_type{L"status Autosaving Welcome Document...",
                        L"status Autosaving Welcome Document failed: Document not found"}));
    EXPECT_EQ(ui.waiting(), 0u);
    EXPECT_TRUE(doc->is_modified());
}

TEST_F(managers_over_fake_cloud_test, an_item_deleted_while_its_document_autosaves_closes_it_afterwards)
{
    quobit::document* doc = open_first();
    edit_and_start_autosave(doc, L"x");
    list->delete_document(list->get_items().at(0).get(), {}).release();
    queue.impl().run_pending();
    EXPECT_EQ(open_count(), 1u) << "kept until its automatic save has finished";
    EXPECT_EQ(list->get_items().size(), 2u);

    queue.impl().advance(slow_upload_fake_cloud::upload_time);
    EXPECT_EQ(open_count(), 0u);
    EXPECT_EQ(log.back(), L"removed Welcome Document");

    // The next document opened is another one, not the closed one again.
    manager->open_cloud_document(list->get_items().at(0).get());
    queue.impl().run_pending();
    EXPECT_EQ(manager->get_selected_document()->get_name(), L"Sample Notes");
}

TEST_F(managers_over_fake_cloud_test, destroyed_during_an_automatic_save_with_a_close_and_a_save_all_waiting)
{
    quobit::document* doc = open_first();
    edit_and_start_autosave(doc, L"x");
    manager->close_document(doc, false);
    manager->save_all(done());
    manager.reset();
    log.clear();
    queue.impl().advance(60000ms);
    EXPECT_TRUE(log.empty());
}

// An upload reads its file as opening does: a text in another encoding (a
// Latin-1 file of another program) or a binary file is refused with the
// reason that opening it gives, and nothing reaches the service or the list,
// where it could only be deleted; a UTF-8 text is uploaded byte for byte.
TEST_F(managers_over_fake_cloud_test, an_upload_refuses_what_opening_refuses_and_sends_nothing)
{
    struct upload_case {
        std::wstring name;
        std::string bytes;
        bool refused;
    };
    const std::vector<upload_case> cases = {
        {L"latin1.txt", "caf\xE9 cr\xE8me\n", true},
        {L"picture.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 20), true},
        {L"cut short.txt", "a line that ends in half a character \xC3", true},
        {L"notes.txt", "caf\xC3\xA9 cr\xC3\xA8me\r\nsecond line", false},
    };
    // What the service holds: each document's name and content.
    const auto on_service = [this] {
        std::map<std::wstring, std::string> held;
        std::vector<quobit::net::cloud_client::document> documents;
        cloud.get_documents([&](const auto& r) { documents = r.value.value_or(decltype(documents){}); }).release();
        queue.impl().run_pending();
        for (const auto& d : documents) {
            cloud
                .load_document(d.id,
                               [&](const auto& r) {
                                   held[d.name] = r.value
                                       ? std::string(reinterpret_cast<const char*>(r.value->data()), r.value->size())
                                       : "(error)";
                               })
                .release();
            queue.impl().run_pending();
        }
        return held;
    };
    for (const upload_case& c : cases) {
        SCOPED_TRACE(quobit::wide_to_utf8(c.name));
        std::map<std::wstring, std::string> expected = on_service();
        const std::size_t listed = list->get_items().size();
        const std::vector<std::byte> content(reinterpret_cast<const std::byte*>(c.bytes.data()),
                                             reinterpret_cast<const std::byte*>(c.bytes.data() + c.bytes.size()));
        ui.open_file = {c.name, content};
        manager->upload_cloud_document();
        queue.impl().run_pending();
        if (c.refused) {
            EXPECT_EQ(take_log(), (log_type{L"open_file", L"open_error the content is not valid UTF-8"}));
            EXPECT_EQ(list->get_items().size(), listed);
        } else {
            EXPECT_EQ(take_log(), log_type{L"open_file"});
            ASSERT_EQ(list->get_items().size(), listed + 1);
            ASSERT_NE(manager->get_selected_cloud_document(), nullptr);
            EXPECT_EQ(manager->get_selected_cloud_document()->name, c.name);
            expected[c.name] = c.bytes;
        }
        EXPECT_EQ(on_service(), expected);
    }
}

// The user types into an open document and deletes it; the question stays
// open for `wait` (the automatic save may fall due meanwhile), then Yes. The
// question says the changes will be lost, and nothing says they were saved.
class deleting_an_edited_document_test : public managers_over_fake_cloud_test {
protected:
    quobit::cloud_document_list_item* item_named(const std::wstring& name)
    {
        for (const auto& item : list->get_items()) {
            if (item->name == name)
                return item.get();
        }
        return nullptr;
    }

    void delete_edited_sample_notes(std::chrono::milliseconds wait)
    {
        quobit::cloud_document_list_item* item = item_named(L"Sample Notes");
        ASSERT_NE(item, nullptr);
        const std::size_t listed = list->get_items().size();
        manager->open_cloud_document(item);
        queue.impl().run_pending();
        support::type_text(text_of(manager->get_selected_document()), L"word");
        log.clear();

        manager->remove_cloud_document(item);
        queue.impl().advance(wait);
        ASSERT_TRUE(ui.answer_remove(true));
        queue.impl().advance(60000ms);

        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), L"confirm_remove Sample Notes, open with unsaved changes");
        for (const std::wstring& entry : log)
            EXPECT_EQ(entry.find(L"saved."), std::wstring::npos) << quobit::wide_to_utf8(entry);
        EXPECT_EQ(log.back(), L"removed Sample Notes");
        EXPECT_EQ(open_count(), 0u);
        EXPECT_EQ(list->get_items().size(), listed - 1);
        EXPECT_EQ(item_named(L"Sample Notes"), nullptr);
    }
};

TEST_F(deleting_an_edited_document_test, answered_at_once)
{
    delete_edited_sample_notes(std::chrono::milliseconds(0));
}

TEST_F(deleting_an_edited_document_test, answered_after_the_automatic_save_fell_due)
{
    delete_edited_sample_notes(quobit::cloud_ai_text_document::autosave_delay + 1000ms);
}

TEST_F(deleting_an_edited_document_test, a_document_not_open_or_unchanged_is_asked_about_as_before)
{
    manager->remove_cloud_document(item_named(L"Sample Notes"));
    open_first();
    manager->remove_cloud_document(list->get_items().front().get());
    EXPECT_EQ(log, (log_type{L"confirm_remove Sample Notes", L"confirm_remove Welcome Document"}));
}

// Asked and answered No: the automatic save that fell due meanwhile is told
// of as ever.
TEST_F(deleting_an_edited_document_test, a_document_kept_after_the_question_reports_its_saves_again)
{
    quobit::cloud_document_list_item* item = item_named(L"Sample Notes");
    manager->open_cloud_document(item);
    queue.impl().run_pending();
    support::type_text(text_of(manager->get_selected_document()), L"word");
    manager->remove_cloud_document(item);
    ASSERT_TRUE(ui.answer_remove(false));
    log.clear();
    queue.impl().advance(60000ms);
    EXPECT_EQ(log.back(), L"temporary Document Sample Notes saved.");
}

} // namespace
