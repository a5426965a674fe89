/*
 * Drives a loadable cloud document from opening to a ready chat against a fake cloud, in-memory
 * settings and a queue the test pumps by hand, and checks that the chat id stays the same in the
 * document, its list item and the cached list. Nothing queued runs until `run_pending`, so a test
 * can slip a rename, a deletion or another reset between the opening and its completions. Signals
 * are noted as strings in one shared vector, which makes their order comparable, while the fake's
 * counters show which chat requests were made. The OpenAI case differs: its answers come over
 * HTTP, so it polls until the chat signal arrives.
 */
#include "quobit/session/loadable_cloud_ai_text_document.h"

#include "quobit/documents/cloud_ai_text_document.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/cloud_document_storage.h"
#include "quobit/documents/filesystem_document_storage.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "support/base_url_override.h"
#include "support/chat_counting_fake_cloud.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/result_recorder.h"
#include "support/test_http_server.h"
#include "support/text_agent_views.h"
#include "support/wait_until.h"

#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quobit::loadable_cloud_ai_text_document;
using events_type = std::vector<std::string>;

// Copies the characters without a terminating zero; an empty string gives an empty vector.
std::vector<std::byte> bytes_of(const std::string& text)
{
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return std::vector<std::byte>(first, first + text.size());
}

// Items of the fake cloud's document list, through the cloud storage, on the manual queue.
class loadable_cloud_ai_text_document_test : public ::testing::Test {
protected:
    loadable_cloud_ai_text_document_test()
    {
        // The list holds references to the queue and settings and owns both storages; the local
        // one works inside the temporary directory.
        list = std::make_unique<quobit::cloud_document_list>(
            queue, settings, std::make_unique<quobit::cloud_document_storage>(cloud, queue),
            std::make_unique<quobit::filesystem_document_storage>(dir.path().toStdString(), settings, queue,
                                                                  "document_list_settings/local_documents"));
        // Lets the list finish its first load, so that tests can call `get_items().at(0)` without
        // pumping the queue themselves.
        queue.impl().run_pending();
    }

    // A new document of the list, which has no chat yet.
    quobit::cloud_document_list_item* create_item(const std::wstring& name, const std::string& content)
    {
        support::result_recorder<quobit::cloud_document_list_item*> created;
        list->create(name, bytes_of(content), created.callback()).release();
        queue.impl().run_pending();
        // Throws because a fatal gtest assertion returns nothing and so can't be used in a
        // function that returns a value. The result is an optional holding a pointer, hence the
        // check before the dereference below.
        if (created.count() != 1 || !created.last().value)
            throw std::runtime_error("not created");
        return *created.last().value;
    }

    // Connects the listeners before the queue runs again, so the whole loading sequence lands in
    // `events`. The `nullopt` stands in the place of the OpenAI settings, which leaves the chat to
    // the cloud.
    std::unique_ptr<loadable_cloud_ai_text_document> open(quobit::cloud_document_list_item* item)
    {
        auto doc = std::make_unique<loadable_cloud_ai_text_document>(cloud, queue, *list, item, std::nullopt);
        connections.emplace_back(doc->loaded.connect([this](quobit::document*) { events.push_back("loaded"); }));
        connections.emplace_back(doc->load_failed.connect(
            [this](const std::wstring& error) { events.push_back("failed " + quobit::wide_to_utf8(error)); }));
        connections.emplace_back(doc->chat_changed.connect([this] { events.push_back("chat changed"); }));
        return doc;
    }

    static quobit::cloud_ai_text_document& loaded(const loadable_cloud_ai_text_document& doc)
    {
        // The cast yields null both when nothing is loaded yet and when the document is of another
        // type, so both end in the exception. The returned reference is good only while `doc`
        // keeps that document.
        auto* real = dynamic_cast<quobit::cloud_ai_text_document*>(doc.get_loaded_document());
        if (!real)
            throw std::runtime_error("not loaded");
        return *real;
    }

    // The chat id that the list's settings cache holds for the item.
    std::string cached_chat_id(const quobit::cloud_document_list_item* item) const
    {
        // Reads the settings and not the list, so a match proves that the id was written out and
        // not just changed in memory. An item cached without a chat gives "", which differs from
        // the marker for an item that isn't cached.
        for (const auto& cached : settings.get<std::vector<quobit::document_storage_item>>("document_list", {})) {
            if (cached.id == item->id)
                return cached.chat_id;
        }
        return "(not cached)";
    }

    QTemporaryDir dir;
    // Declared ahead of the cloud and the list, which keep references to it; members are destroyed
    // in reverse order, so it outlives them.
    support::manual_event_queue queue;
    support::chat_counting_fake_cloud cloud{queue};
    quobit::test::in_memory_settings_storage settings;
    std::unique_ptr<quobit::cloud_document_list> list;
    events_type events;
    // Last, so that the slots are disconnected before `events`, which they write to, is destroyed.
    std::vector<boost::signals2::scoped_connection> connections;
};

// The full path for a fresh item: the text loads, one chat is created, and its id goes to the item
// and the cache. The name is checked too, since recording the chat must leave the rest of the item
// as it was.
TEST_F(loadable_cloud_ai_text_document_test, an_item_without_chat_gets_a_new_one_recorded_in_item_and_cache)
{
    quobit::cloud_document_list_item* item = create_item(L"Plan", "step one\n");
    auto doc = open(item);
    queue.impl().run_pending();

    EXPECT_EQ(events, (events_type{"loaded", "chat changed"}));
    EXPECT_EQ(cloud.chats_created, 1);
    // A chat created just now has no messages, so its log isn't requested.
    EXPECT_TRUE(cloud.logs_read.empty());
    // Fatal, because the comparisons below would also hold if all the ids were empty.
    ASSERT_FALSE(doc->get_chat_id().empty());
    EXPECT_EQ(item->chat_id, doc->get_chat_id());
    EXPECT_EQ(item->name, L"Plan");
    EXPECT_EQ(cached_chat_id(item), doc->get_chat_id());

    quobit::cloud_ai_text_document& real = loaded(*doc);
    EXPECT_EQ(real.get_item(), item);
    EXPECT_EQ(real.get_text_document().get_text(), L"step one\n");
    EXPECT_FALSE(real.is_modified());
    EXPECT_EQ(real.get_text_agent().get_doc_access_mode(), quobit::text::doc_access_mode::read);
    // Sends a turn to prove that the agent is bound to the new chat: the fake notes the chat id
    // that the turn came with. The handle stays alive until the queue has run.
    auto handle = real.get_text_agent().send_message(L"hi", [](const quobit::async::async_result<std::wstring>&) {});
    queue.impl().run_pending();
    EXPECT_EQ(cloud.tools_messages, (std::vector<std::wstring>{quobit::utf8_to_wide(doc->get_chat_id())}));
}

// The fake's first item comes with a chat, so opening it reads that chat's log once and creates
// none. Its two messages must show up both in the document's history and in the agent's log.
TEST_F(loadable_cloud_ai_text_document_test, an_item_with_a_chat_replays_its_log)
{
    quobit::cloud_document_list_item* item = list->get_items().at(0).get();
    const std::string chat_id = item->chat_id;
    ASSERT_FALSE(chat_id.empty());
    auto doc = open(item);
    queue.impl().run_pending();

    EXPECT_EQ(cloud.chats_created, 0);
    EXPECT_EQ(cloud.logs_read, (std::vector<std::wstring>{quobit::utf8_to_wide(chat_id)}));
    quobit::cloud_ai_text_document& real = loaded(*doc);
    EXPECT_EQ(real.get_chat_history().size(), 2u);
    EXPECT_EQ(support::log_lines(real.get_text_agent().get_log()).size(), 2u);
    EXPECT_EQ(item->chat_id, chat_id);
}

TEST_F(loadable_cloud_ai_text_document_test, a_rename_while_loading_is_kept_by_the_item_and_shown_once_loaded)
{
    quobit::cloud_document_list_item* item = create_item(L"Draft", "");
    auto doc = open(item);
    // Issued after the opening but before any queued step has run, so the rename and the new
    // chat's id are both written to the same item. Neither may undo the other: the item must end
    // with the new name and the new id.
    list->update(item, L"Final", "", {}).release();
    queue.impl().run_pending();

    EXPECT_EQ(doc->get_name(), L"Final");
    EXPECT_EQ(item->name, L"Final");
    EXPECT_EQ(item->chat_id, doc->get_chat_id());
}

TEST_F(loadable_cloud_ai_text_document_test, a_content_failure_ends_loading_and_a_chat_failure_leaves_the_text_alone)
{
    using cloud_type = support::chat_counting_fake_cloud;
    // Deletes the document on the service behind the list's back.
    const auto delete_on_service = [](cloud_type& cloud, const quobit::cloud_document_list_item* item) {
        // Goes to the cloud directly, so the list still holds the item and learns nothing. `stoi`
        // needs a numeric id, which the fake's documents have.
        cloud.delete_document(std::stoi(item->id), [](const quobit::async::async_result<bool>&) {}).release();
    };
    struct row {
        const char* what;
        // Done before the document is made.
        std::function<void(cloud_type&, const quobit::cloud_document_list_item*)> act;
        events_type events;
        // Of the loaded document, which has no agent.
        std::string agent_error;
    };
    const row rows[] = {
        {"content", delete_on_service, {"failed Failed to load document content: Document not found"}, ""},
        {"chat id",
         [&](cloud_type& cloud, const quobit::cloud_document_list_item* item) {
             // Fires when the chat is about to be created, by which time the text has been read.
             // The chat then exists but can't be recorded for the document, so loading succeeds
             // and only the assistant is missing. The hook copies `item` and the helper because it
             // stays in the fixture's cloud after this function's locals are gone.
             cloud.before_create_chat = [&cloud, item, delete_on_service] { delete_on_service(cloud, item); };
         },
         {"loaded", "chat changed"},
         "Can't update AI assistant session for document: Document not found"},
    };
    for (const row& r : rows) {
        events.clear();
        // Keeps a hook set by one row from firing in another, whatever the order of the rows.
        cloud.before_create_chat = nullptr;
        quobit::cloud_document_list_item* item = create_item(L"Doomed", "text");
        r.act(cloud, item);
        auto doc = open(item);
        queue.impl().run_pending();
        EXPECT_EQ(events, r.events) << r.what;
        // An empty `agent_error` marks the row whose text fails to load; there `loaded` would
        // throw, so the pointer is checked instead.
        if (r.agent_error.empty()) {
            EXPECT_EQ(doc->get_loaded_document(), nullptr) << r.what;
        } else {
            EXPECT_EQ(loaded(*doc).get_text_document().get_text(), L"text") << r.what;
            EXPECT_EQ(loaded(*doc).get_agent(), nullptr) << r.what;
            EXPECT_EQ(quobit::wide_to_utf8(loaded(*doc).get_agent_error()), r.agent_error) << r.what;
        }
        // In both rows the item must stay without a chat id: in one no chat was reached, in the
        // other its recording failed.
        EXPECT_EQ(item->chat_id, "") << r.what;
    }
}

TEST_F(loadable_cloud_ai_text_document_test, an_item_removed_while_loading_is_let_go_and_never_read)
{
    quobit::cloud_document_list_item* item = create_item(L"Gone", "text");
    auto doc = open(item);
    // Queued after the opening, so the text still arrives, but the item is gone by the time the
    // chat should be recorded in it. From here on `item` may dangle, and the test doesn't touch it
    // again.
    list->delete_document(item, {}).release();
    queue.impl().run_pending();
    EXPECT_EQ(events, (events_type{"loaded", "chat changed"}));
    EXPECT_EQ(loaded(*doc).get_agent_error(), L"Can't update AI assistant session for document: Document was removed");
    // A reset after the removal must not reach for the item either; the document stays without
    // chat id and agent.
    doc->reset_chat();
    queue.impl().run_pending();
    EXPECT_EQ(doc->get_chat_id(), "");
    EXPECT_EQ(loaded(*doc).get_agent(), nullptr);
}

TEST_F(loadable_cloud_ai_text_document_test, a_reset_records_the_new_chat_in_the_item)
{
    quobit::cloud_document_list_item* item = list->get_items().at(1).get();
    auto doc = open(item);
    queue.impl().run_pending();
    // A copy, since the reset changes the item's own string.
    const std::string old_chat = item->chat_id;
    doc->reset_chat();
    queue.impl().run_pending();
    EXPECT_NE(item->chat_id, old_chat);
    EXPECT_EQ(item->chat_id, doc->get_chat_id());
    EXPECT_EQ(cached_chat_id(item), item->chat_id);
    // The document now shows the new chat, whose log starts empty, and not the messages of the old
    // one.
    EXPECT_TRUE(support::log_lines(loaded(*doc).get_text_agent().get_log()).empty());
}

// A stored chat whose log can never be read (HTTP 500 on every read) keeps
// the document from its assistant until a reset gives it a new chat.
TEST_F(loadable_cloud_ai_text_document_test, a_reset_replaces_a_chat_that_can_never_be_read)
{
    cloud.chat_log_status = 500;
    quobit::cloud_document_list_item* item = list->get_items().at(1).get();
    const std::string old_chat = item->chat_id;
    ASSERT_FALSE(old_chat.empty());
    auto doc = open(item);
    queue.impl().run_pending();
    // Retrying reads the same stored chat again, which brings the count of log reads to two: one
    // from the opening, one from here.
    doc->retry_chat();
    queue.impl().run_pending();
    ASSERT_EQ(loaded(*doc).get_agent(), nullptr);
    EXPECT_EQ(loaded(*doc).get_agent_error(), L"Can't load AI assistant session: Internal server error");
    EXPECT_EQ(cloud.logs_read.size(), 2u);
    EXPECT_EQ(cloud.chats_created, 0) << "a chat that is there is not replaced unasked";

    events.clear();
    std::vector<std::wstring> failures;
    doc->reset_chat([&](const std::wstring& error) { failures.push_back(error); });
    // The chat counts as pending as soon as `reset_chat` returns, before any queued step has run.
    EXPECT_TRUE(doc->is_chat_pending());
    queue.impl().run_pending();
    // No second "loaded": a reset replaces the chat and leaves the loaded text in place.
    EXPECT_EQ(events, (events_type{"chat changed"}));
    EXPECT_TRUE(failures.empty());
    ASSERT_NE(loaded(*doc).get_agent(), nullptr);
    EXPECT_TRUE(loaded(*doc).get_agent_error().empty());
    EXPECT_NE(doc->get_chat_id(), old_chat);
    EXPECT_EQ(item->chat_id, doc->get_chat_id());
    EXPECT_EQ(cached_chat_id(item), doc->get_chat_id());
    EXPECT_EQ(cloud.logs_read.size(), 2u) << "a new chat has no log to read";

    // A turn goes to the new chat.
    support::result_recorder<std::wstring> answer;
    loaded(*doc).get_agent()->send_message(L"Hello", answer.callback()).release();
    queue.impl().run_pending();
    ASSERT_EQ(answer.count(), 1u);
    EXPECT_TRUE(answer.last().value.has_value());
    EXPECT_EQ(cloud.tools_messages, (std::vector<std::wstring>{quobit::utf8_to_wide(doc->get_chat_id())}));
}

// A reset that fails leaves the chat as it was, and its failure goes to
// whoever asked, after `chat_changed`; a reset given up for a later one tells
// no one.
TEST_F(loadable_cloud_ai_text_document_test, a_failed_reset_tells_why_and_keeps_the_chat)
{
    quobit::cloud_document_list_item* item = list->get_items().at(1).get();
    auto doc = open(item);
    queue.impl().run_pending();
    // Kept to show below that the very same agent survives the failed reset, not an equal one made
    // anew.
    quobit::text::text_agent* agent = loaded(*doc).get_agent();
    const std::string chat_id = doc->get_chat_id();
    cloud.refuse_new_chats = true;
    events.clear();
    std::vector<std::string> told;
    doc->reset_chat([&](const std::wstring& error) { told.push_back("first " + quobit::wide_to_utf8(error)); });
    // Supersedes the first reset before the queue has run, so only this callback may report. It
    // appends the last event seen, which proves the order: "second " + "Too many chats" + " after
    // chat changed" means that the signal came first.
    doc->reset_chat([&](const std::wstring& error) {
        told.push_back("second " + quobit::wide_to_utf8(error) + (events.empty() ? "" : " after " + events.back()));
    });
    queue.impl().run_pending();
    EXPECT_EQ(told, (std::vector<std::string>{"second Too many chats after chat changed"}));
    EXPECT_EQ(loaded(*doc).get_agent(), agent);
    EXPECT_TRUE(loaded(*doc).get_agent_error().empty());
    EXPECT_EQ(doc->get_chat_id(), chat_id);
    EXPECT_EQ(item->chat_id, chat_id);
    EXPECT_FALSE(doc->is_chat_pending());
}

// With OpenAI settings the conversation lives on the OpenAI side, so opening and resetting each
// make one request there, and the cloud chat id stored with the item stays untouched.
TEST_F(loadable_cloud_ai_text_document_test, an_item_in_openai_mode_keeps_its_chat_and_calls_no_chat_operation)
{
    support::test_http_server server;
    // Two answers for the same path, one for the opening and one for the reset.
    server.on("POST", "/v1/conversations", {200, R"({"id": "conv_load"})"});
    server.on("POST", "/v1/conversations", {200, R"({"id": "conv_reset"})"});
    support::base_url_override openai_url(server.url());
    quobit::net::http_client client(std::make_unique<quobit::net::qt_http_client_impl>());
    quobit::cloud_document_list_item* item = list->get_items().at(0).get();
    const std::string chat_id = item->chat_id;

    // Built by hand because `open` passes no OpenAI settings.
    auto doc = std::make_unique<loadable_cloud_ai_text_document>(
        cloud, queue, *list, item, quobit::openai_settings(client, L"sk-test-key", L"gpt-4.1-mini"));
    bool chat_changed = false;
    boost::signals2::scoped_connection changed = doc->chat_changed.connect([&] { chat_changed = true; });
    // HTTP answers arrive outside the manual queue, so one `run_pending` isn't enough; the queue
    // is drained at every poll until the signal comes.
    ASSERT_TRUE(support::wait_until([&] {
        queue.impl().run_pending();
        return chat_changed;
    }));
    ASSERT_NE(loaded(*doc).get_agent(), nullptr);
    // Without this the second wait would end at once on the flag left by the opening.
    chat_changed = false;
    doc->reset_chat();
    ASSERT_TRUE(support::wait_until([&] {
        queue.impl().run_pending();
        return chat_changed;
    }));

    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_EQ(cloud.chats_created, 0);
    EXPECT_TRUE(cloud.logs_read.empty());
    EXPECT_EQ(item->chat_id, chat_id);
    EXPECT_EQ(doc->get_chat_id(), chat_id);
    EXPECT_EQ(cached_chat_id(item), chat_id);
    // Ends the document while the client, the server and the flag its slot writes to still exist.
    doc.reset();
}

} // namespace
